import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setPageShown } from "./pageShownForTests";
import { useIdleLock } from "./useIdleLock";

const MINUTE_MS = 60_000;

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  setPageShown(true);
  vi.useRealTimers();
});

describe("the lock after a quiet time", () => {
  it("still locks on time while the window is hidden, a minute after the last activity", () => {
    const onIdle = vi.fn();
    renderHook(() => useIdleLock(true, 1, onIdle));
    act(() => void vi.advanceTimersByTime(MINUTE_MS / 2));
    act(() => void window.dispatchEvent(new KeyboardEvent("keydown")));
    act(() => setPageShown(false));
    act(() => void vi.advanceTimersByTime(MINUTE_MS - 1));
    expect(onIdle).not.toHaveBeenCalled();
    act(() => void vi.advanceTimersByTime(1));
    expect(onIdle).toHaveBeenCalledTimes(1);
  });

  it("keeps one timer, however much the pointer moves, and none once it may not lock", () => {
    const { rerender } = renderHook(({ active }) => useIdleLock(active, 5, () => {}), { initialProps: { active: true } });
    for (let i = 0; i < 50; i++) window.dispatchEvent(new MouseEvent("mousemove"));
    expect(vi.getTimerCount()).toBe(1);
    rerender({ active: false });
    expect(vi.getTimerCount()).toBe(0);
  });
});
