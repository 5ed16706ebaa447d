import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, expect, it } from "vitest";
import { connectFakeNative } from "../../contract/fakeNative";
import { initI18n } from "../../shortcuts";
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
