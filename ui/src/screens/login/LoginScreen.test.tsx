import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, expect, it, vi } from "vitest";
import { initI18n } from "../../shortcuts";
import LoginScreen from "./LoginScreen";

beforeAll(() => {
  localStorage.setItem("tolvarium_lang", "es");
  initI18n();
});
afterEach(cleanup);

function renderRegistration() {
  const props = {
    onLogin: vi.fn(async () => {}),
    onSendSignupOtp: vi.fn(async () => true),
    onRegister: vi.fn(async () => {}),
    onOAuthLogin: vi.fn(async () => {}),
    onCancelOAuthLogin: vi.fn(),
    error: null,
    clearError: vi.fn(),
  };
  render(<LoginScreen {...props} />);
  fireEvent.click(screen.getByRole("button", { name: "Crear cuenta" }));
  return props;
}

const type = (placeholder: string, value: string) =>
  fireEvent.change(screen.getByPlaceholderText(placeholder), { target: { value } });
const createButton = () => screen.getAllByRole("button", { name: "Crear cuenta" }).find((b) => b.getAttribute("type") === "submit")!;

it.each([
  ["seven characters", "1234567", "1234567", true],
  ["a confirmation that differs", "12345678", "12345679", true],
  ["eight matching characters", "12345678", "12345678", false],
])("registration with %s: button disabled %s", (_what, password, confirmation, disabled) => {
  renderRegistration();
  type("Correo electrónico", "ana@example.com");
  type("Contraseña (mín. 8 caracteres)", password);
  type("Confirmar contraseña", confirmation);
  expect((createButton() as HTMLButtonElement).disabled).toBe(disabled);
  expect(screen.getByPlaceholderText("Confirmar contraseña").className.includes("border-red")).toBe(password !== confirmation);
});

it("the mailed code is typed in two groups and sent without the space, with the trimmed name", async () => {
  const props = renderRegistration();
  type("Correo electrónico", "  ana@example.com ");
  type("Contraseña (mín. 8 caracteres)", "12345678");
  type("Confirmar contraseña", "12345678");
  type("Nombre (opcional)", "  Ana ");
  fireEvent.submit(createButton().closest("form")!);
  expect(await screen.findByPlaceholderText("000 000", {}, { timeout: 15_000 })).toBeTruthy();
  expect(props.onSendSignupOtp).toHaveBeenCalledWith("ana@example.com");
  type("000 000", "12a3 45");
  const verify = screen.getByRole("button", { name: "Verificar código" }) as HTMLButtonElement;
  expect(verify.disabled).toBe(true);
  type("000 000", "123 456");
  fireEvent.click(verify);
  expect(props.onRegister).toHaveBeenCalledWith("ana@example.com", "123456", "12345678", "Ana");
});
