import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, expect, it, vi } from "vitest";
import { connectFakeNative, type FakeNative } from "../../contract/fakeNative";
import { initI18n } from "../../shortcuts";
import { PasswordHistory } from "./PasswordHistory";

const ENTRY_ID = 9;
const HISTORY = [
  { id: 21, entry_id: ENTRY_ID, changed_at: "2026-03-01T10:00:00Z" },
  { id: 22, entry_id: ENTRY_ID, changed_at: "2026-05-02T11:30:00Z" },
];
let written: string[];

beforeAll(() => {
  localStorage.setItem("tolvarium_lang", "es");
  initI18n();
});
beforeEach(() => {
  written = [];
  Object.defineProperty(navigator, "clipboard", { configurable: true, value: { writeText: async (text: string) => void written.push(text) } });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

/** The list over a native side that keeps `stored` (history id → password), unfolded. */
function unfolded(stored: Record<number, string>): FakeNative {
  const native = connectFakeNative({
    get_history_password: ({ historyId, entryId }: Record<string, unknown>) =>
      entryId === ENTRY_ID && (historyId as number) in stored ? stored[historyId as number] : Promise.reject("No encontrado"),
    clear_clipboard: null,
  });
  render(<PasswordHistory entryId={ENTRY_ID} history={HISTORY} />);
  expect(screen.queryAllByText("Copiar")).toEqual([]);
  fireEvent.click(screen.getByText("Historial (2)", { exact: false }));
  return native;
}

it("copies the earlier password of the row asked for and marks that row for a moment", async () => {
  unfolded({ 21: "vieja-1", 22: "vieja-2" });
  vi.useFakeTimers();
  await act(async () => {
    fireEvent.click(screen.getAllByText("Copiar")[1]);
    await vi.advanceTimersByTimeAsync(0);
  });
  expect(written).toEqual(["vieja-2"]);
  expect(screen.getAllByRole("button").map((b) => b.textContent)).toEqual(["▾ Historial (2)", "Copiar", "✓ Copiada"]);
  await act(() => vi.advanceTimersByTimeAsync(1500));
  expect(screen.queryByText("✓ Copiada")).toBeNull();
});

it("a password that cannot be read is neither copied nor marked", async () => {
  unfolded({ 21: "vieja-1" });
  await act(async () => void fireEvent.click(screen.getAllByText("Copiar")[1]));
  await act(async () => {});
  expect(written).toEqual([]);
  expect(screen.queryByText("✓ Copiada")).toBeNull();
});
