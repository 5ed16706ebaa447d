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

it("a new vault waits for a matching password of eight characters and sends the trimmed name", () => {
  const onSubmit = vi.fn(async () => {});
  render(<OAuthVaultScreen email="ana@example.com" hasVault={false} onSubmit={onSubmit} onCancel={() => {}} error={null} clearError={() => {}} />);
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
  expect(onSubmit).toHaveBeenCalledWith("12345678", "Ana");
});

it("an existing vault asks only its password and sends no name", () => {
  const onSubmit = vi.fn(async () => {});
  render(<OAuthVaultScreen email="ana@example.com" hasVault onSubmit={onSubmit} onCancel={() => {}} error="Contraseña del vault incorrecta." clearError={() => {}} />);
  expect(screen.queryByPlaceholderText("Confirmar contraseña")).toBeNull();
  expect(screen.getByText("Contraseña del vault incorrecta.")).toBeTruthy();
  type("Contraseña del vault", "x");
  fireEvent.click(screen.getByRole("button", { name: "Abrir vault" }));
  expect(onSubmit).toHaveBeenCalledWith("x", "");
});
