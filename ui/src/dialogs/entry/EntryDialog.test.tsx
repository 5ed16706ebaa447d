import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, expect, it } from "vitest";
import { connectFakeNative } from "../../contract/fakeNative";
import { changeLanguage, initI18n } from "../../shortcuts";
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
