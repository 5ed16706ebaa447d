import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, expect, it, vi } from "vitest";
import { initI18n } from "../../shortcuts";
import { OAuthVaultScreen } from "./OAuthVaultScreen";

beforeAll(() => {
  localStorage.setItem("tolvarium_lang", "es");
  initI18n();
});
afterEach(cleanup);

const type = (placeholder: string, value: string) =>
  fireEvent.change(screen.getByPlaceholderText(placeholder), { target: { value } });
const confirmAccount = () => fireEvent.click(screen.getByRole("button", { name: "Sí, es mi cuenta" }));

it("shows the whole e-mail the browser came back with and asks nothing before it is confirmed", () => {
  const onSubmit = vi.fn(async () => {});
  const onCancel = vi.fn();
  const email = "ana@example.com.cuenta-muy-larga-de-otra-persona@intrusa.example";
  for (const hasVault of [true, false]) {
    render(<OAuthVaultScreen email={email} hasVault={hasVault} onSubmit={onSubmit} onCancel={onCancel} error={null} clearError={() => {}} />);
    expect(screen.getByRole("heading").textContent).toBe("¿Es esta tu cuenta?");
    expect(document.querySelector("[data-confirm-email]")?.textContent).toBe(email);
    expect(document.querySelector("input")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "No es mi cuenta" }));
    cleanup();
  }
  expect(onCancel).toHaveBeenCalledTimes(2);
  expect(onSubmit).not.toHaveBeenCalled();
});

it("a new vault waits for a matching password of eight characters and sends the trimmed name", () => {
  const onSubmit = vi.fn(async () => {});
  render(<OAuthVaultScreen email="ana@example.com" hasVault={false} onSubmit={onSubmit} onCancel={() => {}} error={null} clearError={() => {}} />);
  confirmAccount();
  const button = screen.getByRole("button", { name: "Configurar vault" }) as HTMLButtonElement;
  for (const [password, confirmation, disabled] of [
    ["1234567", "1234567", true],
    ["12345678", "1234567", true],
    ["12345678", "12345678", false],
  ] as const) {
    type("Contraseña del vault (mín. 8 caracteres)", password);
    type("Confirmar contraseña", confirmation);
    expect(button.disabled, `${password} / ${confirmation}`).toBe(disabled);
  }
  type("Nombre (opcional)", "  Ana  ");
  fireEvent.click(button);
  expect(onSubmit).toHaveBeenCalledWith("12345678", "Ana", "ana@example.com");
});

it("an existing vault asks only its password and sends no name", () => {
  const onSubmit = vi.fn(async () => {});
  render(<OAuthVaultScreen email="ana@example.com" hasVault onSubmit={onSubmit} onCancel={() => {}} error="Contraseña del vault incorrecta." clearError={() => {}} />);
  confirmAccount();
  expect(screen.queryByPlaceholderText("Confirmar contraseña")).toBeNull();
  expect(screen.getByText("Contraseña del vault incorrecta.")).toBeTruthy();
  type("Contraseña del vault", "x");
  fireEvent.click(screen.getByRole("button", { name: "Abrir vault" }));
  expect(onSubmit).toHaveBeenCalledWith("x", "", "ana@example.com");
});
