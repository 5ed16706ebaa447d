import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, expect, it } from "vitest";
import { connectFakeNative } from "../../contract/fakeNative";
import { initI18n } from "../../shortcuts";
import SettingsPanel from ".";
import { settingsProps } from "./settingsTestProps";
import { recoveryFileName, recoveryFileText } from "./recoveryFile";

beforeAll(() => {
  localStorage.setItem("tolvarium_lang", "es");
  initI18n();
});
afterEach(cleanup);

const props = settingsProps;

it("the recovery file is named by the UTC date and numbers its codes right-aligned", () => {
  const name = recoveryFileName(new Date("2026-03-05T23:30:00Z"));
  expect(name).toMatch(/2026-03-05\.txt$/);
  const codes = Array.from({ length: 10 }, (_, i) => `CODE-${i + 1}`);
  const lines = recoveryFileText(codes, { title: "T", generatedOn: "G", note: "N" }).split("\n");
  expect(lines.slice(0, 5)).toEqual(["Tolvarium — T", "G", "", "N", ""]);
  expect(lines[5]).toBe(" 1. CODE-1");
  expect(lines[14]).toBe("10. CODE-10");
  expect(lines.slice(15)).toEqual(["", ""]);
});

it.each([
  ["short and different", "abc", "abd", "Las contraseñas nuevas no coinciden."],
  ["seven characters", "abcdefg", "abcdefg", "La contraseña nueva debe tener al menos 8 caracteres."],
])("a master-password change with new passwords %s is refused before any command", async (_case, next, confirm, shown) => {
  const fake = connectFakeNative({ recovery_status: { active: false, remaining: 0 } });
  render(<SettingsPanel {...props} />);
  fireEvent.click(screen.getByRole("tab", { name: "Seguridad" }));
  fireEvent.change(screen.getByPlaceholderText("Contraseña actual"), { target: { value: "vieja" } });
  fireEvent.change(screen.getByPlaceholderText("Nueva contraseña"), { target: { value: next } });
  fireEvent.change(screen.getByPlaceholderText("Confirmar nueva contraseña"), { target: { value: confirm } });
  fireEvent.submit(screen.getByRole("button", { name: "Cambiar contraseña" }).closest("form")!);
  expect((await screen.findByRole("alert")).textContent).toBe(shown);
  expect(fake.calls).not.toContain("vault_change_password");
});

it("a failed recovery status read shows the codes as not set up", async () => {
  connectFakeNative({ recovery_status: () => Promise.reject("El vault está bloqueado") });
  render(<SettingsPanel {...props} />);
  fireEvent.click(screen.getByRole("tab", { name: "Seguridad" }));
  expect((await screen.findByText("Inactivo")).getAttribute("data-recovery-badge")).toBe("inactive");
  expect(screen.getByRole("button", { name: "Generar códigos" })).toBeTruthy();
});

it("fresh recovery codes and a password change's answer survive a look at another tab", async () => {
  const fake = connectFakeNative({
    recovery_status: { active: false, remaining: 0 },
    recovery_generate: ["AAAA-1111", "BBBB-2222"],
    vault_change_password: () => Promise.reject("Contraseña actual incorrecta"),
  });
  render(<SettingsPanel {...props} />);
  fireEvent.click(screen.getByRole("tab", { name: "Seguridad" }));
  fireEvent.change(screen.getByPlaceholderText("Contraseña actual"), { target: { value: "vieja" } });
  fireEvent.change(screen.getByPlaceholderText("Nueva contraseña"), { target: { value: "nueva-larga-1" } });
  fireEvent.change(screen.getByPlaceholderText("Confirmar nueva contraseña"), { target: { value: "nueva-larga-1" } });
  fireEvent.submit(screen.getByRole("button", { name: "Cambiar contraseña" }).closest("form")!);
  expect(await screen.findByText("Contraseña actual incorrecta")).toBeTruthy();
  fireEvent.change(screen.getByPlaceholderText(/contraseña maestra/i), { target: { value: "maestra" } });
  fireEvent.submit(screen.getByRole("button", { name: "Generar códigos" }).closest("form")!);
  expect(await screen.findByText("1. AAAA-1111")).toBeTruthy();

  fireEvent.click(screen.getByRole("tab", { name: "Cuenta" }));
  fireEvent.click(screen.getByRole("tab", { name: "Seguridad" }));
  expect(screen.getByText("1. AAAA-1111")).toBeTruthy();
  expect(screen.getByText("Contraseña actual incorrecta")).toBeTruthy();
  // Each selection of the tab reads the status again.
  expect(fake.calls.filter((c) => c === "recovery_status")).toHaveLength(2);
});

it("fresh recovery codes replace the earlier ones only once saved, and come back after a lock until then", async () => {
  // As after a lock: the native side kept codes that were shown but not confirmed.
  const fake = connectFakeNative({
    recovery_status: { active: true, remaining: 8, pending: true },
    recovery_pending: ["CCCC-3333", "DDDD-4444"],
    recovery_confirm: null,
  });
  render(<SettingsPanel {...props} />);
  fireEvent.click(screen.getByRole("tab", { name: "Seguridad" }));
  expect(await screen.findByText("1. CCCC-3333")).toBeTruthy();
  expect(fake.calls).not.toContain("recovery_confirm");
  const close = document.querySelector('[data-action="recovery-close"]')!;
  expect((close as HTMLButtonElement).disabled).toBe(true);
  fireEvent.click(screen.getByRole("checkbox"));
  fireEvent.click(close);
  await waitFor(() => expect(fake.calls).toContain("recovery_confirm"));
  await waitFor(() => expect(screen.queryByText("1. CCCC-3333")).toBeNull());
  expect(document.querySelector("[data-recovery-badge]")!.textContent).toContain("2");
});

it.each([
  ["Discord", "cloud_discord_status", { linked: false, discord_user_id: null, discord_username: null }],
  ["Extensión", "get_extension_token", "token-1"],
])("the %s tab reads its native state on every selection", async (tab, command, answer) => {
  const fake = connectFakeNative({ [command]: answer, recovery_status: { active: false, remaining: 0 } });
  render(<SettingsPanel {...props} />);
  const reads = () => fake.calls.filter((c) => c === command).length;
  fireEvent.click(screen.getByRole("tab", { name: tab }));
  await waitFor(() => expect(reads()).toBe(1));
  fireEvent.click(screen.getByRole("tab", { name: "Cuenta" }));
  fireEvent.click(screen.getByRole("tab", { name: tab }));
  await waitFor(() => expect(reads()).toBe(2));
});

it("a password change that could not revoke the account's earlier codes says so, and the panel keeps saying it", async () => {
  const notice =
    "La contraseña maestra se cambió, pero los códigos de recuperación anteriores no se pudieron anular en la cuenta; se volverá a intentar en la próxima sincronización. Error del servidor (503) en borrar códigos de recuperación.";
  let owed = false;
  connectFakeNative({
    recovery_status: () => Promise.resolve({ active: !owed, remaining: owed ? 0 : 8, pending: false, renew: false, retirement_owed: owed }),
    vault_change_password: () => {
      owed = true;
      return Promise.resolve(notice);
    },
  });
  render(<SettingsPanel {...props} />);
  fireEvent.click(screen.getByRole("tab", { name: "Seguridad" }));
  fireEvent.change(screen.getByPlaceholderText("Contraseña actual"), { target: { value: "vieja-larga" } });
  fireEvent.change(screen.getByPlaceholderText("Nueva contraseña"), { target: { value: "nueva-larga-1" } });
  fireEvent.change(screen.getByPlaceholderText("Confirmar nueva contraseña"), { target: { value: "nueva-larga-1" } });
  fireEvent.submit(screen.getByRole("button", { name: "Cambiar contraseña" }).closest("form")!);
  await waitFor(() => expect(document.querySelector("[data-message=recovery-retirement-owed]")).toBeTruthy());
  expect(screen.queryByText("Contraseña maestra cambiada")).toBeNull();
  expect(screen.getAllByRole("alert").map((a) => a.textContent)).toContain(notice);
});

it("codes of an earlier version ask for new ones", async () => {
  connectFakeNative({ recovery_status: { active: false, remaining: 0, pending: false, renew: true, retirement_owed: false } });
  render(<SettingsPanel {...props} />);
  fireEvent.click(screen.getByRole("tab", { name: "Seguridad" }));
  await waitFor(() => expect(document.querySelector("[data-message=recovery-renew]")?.textContent).toBe(
    "Tus códigos de recuperación son de una versión anterior y ya no sirven: crea códigos nuevos."));
  expect(screen.getByRole("button", { name: "Generar códigos" })).toBeTruthy();
});
