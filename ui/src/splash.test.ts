import { afterEach, describe, expect, it, vi } from "vitest";
import { hideSplash, SPLASH_REMOVE_DELAY_MS } from "./splash";

afterEach(() => {
  vi.useRealTimers();
  document.body.innerHTML = "";
});

describe("start-up splash", () => {
  it("fades out at once and is removed after the delay", () => {
    vi.useFakeTimers();
    document.body.innerHTML = '<div id="splash"></div><div id="root"></div>';
    hideSplash();
    expect(document.getElementById("splash")?.classList.contains("hide")).toBe(true);
    vi.advanceTimersByTime(SPLASH_REMOVE_DELAY_MS - 1);
    expect(document.getElementById("splash")).not.toBeNull();
    vi.advanceTimersByTime(1);
    expect(document.getElementById("splash")).toBeNull();
    expect(document.getElementById("root")).not.toBeNull();
  });

  it("a second attempt, during the fade or after removal, is harmless", () => {
    vi.useFakeTimers();
    document.body.innerHTML = '<div id="splash"></div>';
    hideSplash();
    hideSplash();
    vi.runAllTimers();
    expect(() => hideSplash()).not.toThrow();
    expect(document.getElementById("splash")).toBeNull();
  });
});
