import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { connectFakeNative } from "../../contract/fakeNative";
import { changeLanguage, initI18n } from "../../shortcuts";
import type { Entry, EntryInput } from "../../types";
import { EntryDialog } from "./EntryDialog";

beforeAll(() => {
  localStorage.setItem("tolvarium_lang", "es");
  initI18n();
});
afterEach(cleanup);

it("a breach answer for a password changed meanwhile is not shown beside the new one", async () => {
  let answer!: (count: number) => void;
  connectFakeNative({
    password_strength: { score: 40, label: "Débil" },
    check_hibp: () => new Promise<number>((resolve) => (answer = resolve)),
  });
  const { container } = render(
    <EntryDialog categories={["General"]} onSave={async () => true} onClose={() => {}} error={null} clearError={() => {}} />,
  );
  const password = container.querySelector<HTMLInputElement>('input[name="password"]')!;
  fireEvent.change(password, { target: { value: "123456" } });
  fireEvent.click(await screen.findByText("🔍 Verificar filtración"));
  expect(screen.getByText("Comprobando…")).toBeTruthy();
  fireEvent.change(password, { target: { value: "123456-nunca-comprobada" } });
  await act(async () => answer(0));
  expect(screen.queryByText("✓ No filtrada")).toBeNull();
  expect(screen.getByText("🔍 Verificar filtración")).toBeTruthy();
});

it.each([
  ["es", "DD/MM/AAAA", "personal, trabajo, banco  (separadas por coma)"],
  ["en", "DD/MM/YYYY", "personal, work, bank  (comma-separated)"],
] as const)("the identity's date and the tags are hinted in the interface language (%s)", async (language, date, tags) => {
  connectFakeNative({ password_strength: { score: 0, label: "" } });
  await changeLanguage(language);
  try {
    const { container } = render(
      <EntryDialog categories={["General"]} onSave={async () => true} onClose={() => {}} error={null} clearError={() => {}} />,
    );
    fireEvent.click(screen.getByText(language === "es" ? "Identidad" : "Identity", { exact: false }));
    expect(container.querySelector<HTMLInputElement>('input[name="birth_date"]')!.placeholder).toBe(date);
    expect(container.querySelector<HTMLInputElement>('input[name="tags"]')!.placeholder).toBe(tags);
  } finally {
    await changeLanguage("es");
  }
});

describe("changing the kind", () => {
  const stored = (entry_type: string, id = 7) =>
    ({ id, title: "Entrada", username: "ines", url: "", notes: "", category: "General", entry_type, tags: "", custom_fields: "[]", has_totp: false, is_favorite: false, created_at: "", updated_at: "" }) as Entry;
  const tab = (name: string) => screen.getByRole("tab", { name: new RegExp(name) });
  const selectedTab = () => screen.getByRole("tab", { selected: true }).textContent;
  async function editing(entry: Entry, secret: string) {
    connectFakeNative({ get_password: secret, get_password_history: [], password_strength: { score: 40, label: "Débil" } });
    const saved: EntryInput[] = [];
    const view = render(
      <EntryDialog entry={entry} categories={["General"]} onSave={async (input) => (saved.push(input), true)} onClose={() => {}} error={null} clearError={() => {}} />,
    );
    await waitFor(() => expect(view.container.querySelector('button[type="submit"]')?.hasAttribute("disabled")).toBe(false));
    return { ...view, saved };
  }

  it("of a stored identity to a card is said first and done only once confirmed", async () => {
    const identity = JSON.stringify({ id_number: "12345678Z", birth_date: "", phone: "", address: "" });
    const { container, saved } = await editing(stored("identity"), identity);
    fireEvent.click(tab("Tarjeta"));
    const notice = container.querySelector('[data-notice="kind-change"]')!;
    expect(notice.textContent).toContain("Conserva el título, el usuario como titular");
    expect(notice.textContent).toContain("Los datos de la identidad (documento, nacimiento, teléfono y dirección) no se pierden");
    expect(selectedTab()).toContain("Identidad");
    fireEvent.click(screen.getByText("Cancelar", { selector: "[data-notice] button" }));
    expect(container.querySelector("[data-notice]")).toBeNull();
    expect(selectedTab()).toContain("Identidad");
    fireEvent.click(tab("Tarjeta"));
    fireEvent.click(screen.getByText("Cambiar a Tarjeta"));
    expect(selectedTab()).toContain("Tarjeta");
    expect(container.querySelector('[data-notice="kind-changed"]')?.textContent).toBe("Al guardar, los datos de la identidad pasan al historial de la entrada.");
    fireEvent.submit(container.querySelector("form")!);
    await waitFor(() => expect(saved).toHaveLength(1));
    expect(saved[0]).toMatchObject({ entry_type: "card", password: JSON.stringify({ number: "", expiry: "", cvv: "" }) });
  });

  it("of a stored login to a note never shows its password as the note's text, and back finds it again", async () => {
    const { container, saved } = await editing(stored("password"), "s3creta-del-correo");
    fireEvent.click(tab("Nota"));
    fireEvent.click(screen.getByText("Cambiar a Nota"));
    expect(container.querySelector<HTMLTextAreaElement>('textarea[name="password"]')!.value).toBe("");
    expect(container.innerHTML).not.toContain("s3creta-del-correo");
    // Back to the stored kind: no question, and the password is there again.
    fireEvent.click(tab("Contraseña"));
    expect(container.querySelector("[data-notice]")).toBeNull();
    expect(container.querySelector<HTMLInputElement>('input[name="password"]')!.value).toBe("s3creta-del-correo");
    fireEvent.submit(container.querySelector("form")!);
    await waitFor(() => expect(saved).toHaveLength(1));
    expect(saved[0]).toMatchObject({ entry_type: "password", password: "s3creta-del-correo" });
  });

  it("of a new entry asks nothing and keeps each kind's own text", () => {
    connectFakeNative({ password_strength: { score: 40, label: "Débil" } });
    const { container } = render(
      <EntryDialog categories={["General"]} onSave={async () => true} onClose={() => {}} error={null} clearError={() => {}} />,
    );
    fireEvent.change(container.querySelector('input[name="password"]')!, { target: { value: "tecleada" } });
    fireEvent.click(tab("Nota"));
    expect(container.querySelector("[data-notice]")).toBeNull();
    expect(container.querySelector<HTMLTextAreaElement>('textarea[name="password"]')!.value).toBe("");
    fireEvent.change(container.querySelector('textarea[name="password"]')!, { target: { value: "texto de la nota" } });
    fireEvent.click(tab("Contraseña"));
    expect(container.querySelector<HTMLInputElement>('input[name="password"]')!.value).toBe("tecleada");
    fireEvent.click(tab("Nota"));
    expect(container.querySelector<HTMLTextAreaElement>('textarea[name="password"]')!.value).toBe("texto de la nota");
  });
});
