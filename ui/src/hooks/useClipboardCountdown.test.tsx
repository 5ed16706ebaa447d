import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { connectFakeNative, type FakeNative } from "../contract/fakeNative";
import { setPageShown } from "./pageShownForTests";
import { useClipboardCountdown } from "./useClipboardCountdown";

let fake: FakeNative;
let cleared: number[];
const passMs = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));

beforeEach(() => {
  vi.useFakeTimers({ now: 1_800_000_000_000 });
  setPageShown(true);
  cleared = [];
  // The clear itself (no `scheduled`), apart from its announcement when the countdown starts.
  fake = connectFakeNative({
    clear_clipboard: (args: Record<string, unknown>) => {
      if (!args.scheduled) cleared.push(Date.now());
      return null;
    },
  });
});
afterEach(() => {
  cleanup();
  setPageShown(true);
  vi.useRealTimers();
});

describe("the countdown of a copied secret", () => {
  it("lowers its seconds once a second and the clipboard is cleared when they run out", async () => {
    const begun = Date.now();
    const { result } = renderHook(() => useClipboardCountdown(3));
    act(() => result.current.start());
    expect(result.current.remaining).toBe(3);
    await passMs(999);
    expect(result.current.remaining).toBe(3);
    await passMs(1);
    expect(result.current.remaining).toBe(2);
    await passMs(2000);
    expect(result.current.remaining).toBe(0);
    expect(cleared).toEqual([begun + 3000]);
    expect(vi.getTimerCount()).toBe(0);
    expect(fake.calls.filter((c) => c === "clear_clipboard")).toHaveLength(2);
  });

  it("a hidden window keeps only the clear's timer, which still clears on time; shown again it shows what is left", async () => {
    const begun = Date.now();
    const { result } = renderHook(() => useClipboardCountdown(10));
    act(() => result.current.start());
    await passMs(2000);
    act(() => setPageShown(false));
    expect(vi.getTimerCount()).toBe(1);
    await passMs(3500);
    act(() => setPageShown(true));
    expect(result.current.remaining).toBe(5);
    await passMs(500);
    expect(result.current.remaining).toBe(4);

    act(() => setPageShown(false));
    await passMs(10_000);
    expect(cleared).toEqual([begun + 10_000]);
    act(() => setPageShown(true));
    expect(result.current.remaining).toBe(0);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("a second start counts from the new copy; a reset stops the count but not the clear", async () => {
    const begun = Date.now();
    const { result } = renderHook(() => useClipboardCountdown(5));
    act(() => result.current.start());
    await passMs(3000);
    act(() => result.current.start());
    expect(result.current.remaining).toBe(5);
    await passMs(4000);
    expect(result.current.remaining).toBe(1);
    expect(cleared).toEqual([]);
    act(() => result.current.reset());
    expect(result.current.remaining).toBe(0);
    await passMs(1000);
    expect(cleared).toEqual([begun + 8000]);
    expect(vi.getTimerCount()).toBe(0);
  });
});
