import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeAll, expect, it } from "vitest";
import { connectFakeNative } from "../../contract/fakeNative";
import { initI18n } from "../../shortcuts";
import SettingsPanel from ".";
import { settingsProps } from "./settingsTestProps";

beforeAll(() => {
  localStorage.setItem("tolvarium_lang", "es");
  initI18n();
});
afterEach(cleanup);

const props = settingsProps;

const accountTab = () => within(document.querySelector<HTMLElement>('[data-tab-panel="cuenta"]')!);
const type = (placeholder: string, value: string) =>
  fireEvent.change(accountTab().getByPlaceholderText(placeholder), { target: { value } });
const submit = (button: string) => fireEvent.submit(accountTab().getByRole("button", { name: button }).closest("form")!);

function recordingNative(confirm: (args: Record<string, unknown>) => unknown) {
  const sent: Array<[string, Record<string, unknown>]> = [];
  connectFakeNative({
    recovery_status: { active: false, remaining: 0 },
    cloud_change_email: (args: Record<string, unknown>) => {
      sent.push(["cloud_change_email", args]);
      return null;
    },
    cloud_confirm_email_change: (args: Record<string, unknown>) => {
      sent.push(["cloud_confirm_email_change", args]);
      return confirm(args);
    },
  });
  return sent;
}

it("the change is requested, then confirmed with the mailed code, and the tab shows the new address", async () => {
  const sent = recordingNative(() => "nueva@example.com");
  const adopted: string[] = [];
  render(<SettingsPanel {...props} onEmailChanged={(email) => adopted.push(email)} />);
  fireEvent.click(accountTab().getByRole("button", { name: "Cambiar email" }));
  type("Nuevo email", " Nueva@Example.com ");
  type("Contraseña actual", "maestra");
  submit("Enviar confirmación");
  expect((await accountTab().findByRole("status")).textContent).toContain("nueva@example.com");

  type("Código recibido", " 123 456 ");
  type("Contraseña actual", "maestra");
  submit("Confirmar cambio");
  expect((await accountTab().findByRole("status")).textContent).toContain("Email cambiado a nueva@example.com");
  expect(sent).toEqual([
    ["cloud_change_email", { newEmail: "Nueva@Example.com", currentPassword: "maestra" }],
    ["cloud_confirm_email_change", { code: "123456", currentPassword: "maestra" }],
  ]);
  expect(document.querySelector("[data-account-email]")!.textContent).toBe("nueva@example.com");
  // The rest of the window (the sidebar's account line) learns the address too.
  expect(adopted).toEqual(["nueva@example.com"]);
  expect(accountTab().queryByPlaceholderText("Código recibido")).toBeNull();
});

it("a refused code keeps the code step, its text and the typed code across a tab change", async () => {
  const sent = recordingNative(() => Promise.reject("Error en verificación del código: Token has expired or is invalid"));
  render(<SettingsPanel {...props} />);
  fireEvent.click(accountTab().getByRole("button", { name: "Cambiar email" }));
  // A code mailed before the panel was last closed needs no new request.
  fireEvent.click(accountTab().getByRole("button", { name: "Ya tengo un código" }));
  type("Código recibido", "000000");
  type("Contraseña actual", "maestra");
  submit("Confirmar cambio");
  expect((await accountTab().findByRole("alert")).textContent).toBe(
    "Error en verificación del código: Token has expired or is invalid",
  );

  fireEvent.click(screen.getByRole("tab", { name: "Seguridad" }));
  fireEvent.click(screen.getByRole("tab", { name: "Cuenta" }));
  expect(accountTab().getByRole("alert").textContent).toContain("Token has expired");
  expect((accountTab().getByPlaceholderText("Código recibido") as HTMLInputElement).value).toBe("000000");
  expect(sent.map(([command]) => command)).toEqual(["cloud_confirm_email_change"]);
  expect(document.querySelector("[data-account-email]")!.textContent).toBe("ana@example.com");
});

it("a name that arrives while another is being typed leaves the typed one, and fills an untouched field", () => {
  connectFakeNative({ recovery_status: { active: false, remaining: 0 } });
  const view = render(<SettingsPanel {...props} displayName="" />);
  const field = () => document.querySelector<HTMLInputElement>('input[name="display_name"]')!;
  view.rerender(<SettingsPanel {...props} displayName="Ana" />);
  expect(field().value).toBe("Ana");
  fireEvent.change(field(), { target: { value: "Ana María" } });
  view.rerender(<SettingsPanel {...props} displayName="Ana Remota" />);
  expect(field().value).toBe("Ana María");
});
