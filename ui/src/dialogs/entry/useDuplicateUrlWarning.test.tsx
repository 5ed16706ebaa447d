import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, expect, it, vi } from "vitest";
import { connectFakeNative } from "../../contract/fakeNative";
import { initI18n } from "../../shortcuts";
import { DUPLICATE_URL_CHECK_DELAY_MS, useDuplicateUrlWarning } from "./useDuplicateUrlWarning";

beforeAll(() => {
  localStorage.setItem("tolvarium_lang", "es");
  initI18n();
});
beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const EDITED_ID = 7;
const entryNamed = (id: number, title: string) => ({ id, title });

/** The hook of a dialog editing entry 7, over a native side whose look-ups answer `lookUp`;
 *  `asked` collects the addresses looked up. */
function warningOver(lookUp: (url: string) => unknown) {
  const asked: string[] = [];
  connectFakeNative({
    find_entries_by_url: ({ url }: Record<string, unknown>) => {
      asked.push(url as string);
      return lookUp(url as string);
    },
  });
  const hook = renderHook(() => useDuplicateUrlWarning(EDITED_ID));
  const type = async (url: string, pause: number) =>
    act(async () => {
      hook.result.current.recheck(url);
      await vi.advanceTimersByTimeAsync(pause);
    });
  return { hook, asked, type };
}

it.each([
  ["another entry", [entryNamed(3, "Banco")], "Ya existe 1 entrada con esta URL: Banco"],
  ["two others and the edited entry itself", [entryNamed(3, "Banco"), entryNamed(EDITED_ID, "Yo"), entryNamed(4, "Banca")],
    "Ya existen 2 entradas con esta URL: Banco, Banca"],
  ["only the edited entry itself", [entryNamed(EDITED_ID, "Yo")], null],
  ["nothing", [], null],
])("an address kept by %s warns %s", async (_what, found, warning) => {
  const { hook, type } = warningOver(() => found);
  await type("https://banco.example", DUPLICATE_URL_CHECK_DELAY_MS);
  expect(hook.result.current.warning).toBe(warning);
});

it("looks up only the last address, trimmed, once typing has paused", async () => {
  const { hook, asked, type } = warningOver(() => [entryNamed(3, "Banco")]);
  await type("https://ban", DUPLICATE_URL_CHECK_DELAY_MS - 1);
  await type("  https://banco.example ", DUPLICATE_URL_CHECK_DELAY_MS - 1);
  expect(asked).toEqual([]);
  await act(() => vi.advanceTimersByTimeAsync(1));
  expect(asked).toEqual(["https://banco.example"]);
  expect(hook.result.current.warning).not.toBeNull();
});

it("a blank address removes the warning at once and cancels the pending look-up", async () => {
  const { hook, asked, type } = warningOver(() => [entryNamed(3, "Banco")]);
  await type("https://banco.example", DUPLICATE_URL_CHECK_DELAY_MS);
  await type("https://banco.example/otra", DUPLICATE_URL_CHECK_DELAY_MS - 1);
  await type("   ", 0);
  expect(hook.result.current.warning).toBeNull();
  await act(() => vi.advanceTimersByTimeAsync(DUPLICATE_URL_CHECK_DELAY_MS));
  expect(asked).toEqual(["https://banco.example"]);
  expect(hook.result.current.warning).toBeNull();
});

it("a failed look-up removes the warning", async () => {
  let refuse = false;
  const { hook, type } = warningOver(() => (refuse ? Promise.reject("El vault está bloqueado") : [entryNamed(3, "Banco")]));
  await type("https://banco.example", DUPLICATE_URL_CHECK_DELAY_MS);
  expect(hook.result.current.warning).not.toBeNull();
  refuse = true;
  await type("https://banco.example/", DUPLICATE_URL_CHECK_DELAY_MS);
  expect(hook.result.current.warning).toBeNull();
});
