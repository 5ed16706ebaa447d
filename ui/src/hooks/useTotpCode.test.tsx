import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { connectFakeNative, type FakeNative } from "../contract/fakeNative";
import { setPageShown } from "./pageShownForTests";
import { useTotpCode } from "./useTotpCode";

// The native side's answer at the (fake) clock's time: the code names its 30 s step.
const STEP_MS = 30_000;
const answerNow = () => ({
  code: String(Math.floor(Date.now() / STEP_MS)).padStart(6, "0").slice(-6),
  seconds_remaining: STEP_MS / 1000 - (Math.floor(Date.now() / 1000) % (STEP_MS / 1000)),
});
const stepCode = (at: number) => String(Math.floor(at / STEP_MS)).padStart(6, "0").slice(-6);

let fake: FakeNative;
const asked = () => fake.calls.filter((c) => c === "get_totp_code").length;
const passSeconds = (s: number) => act(async () => void (await vi.advanceTimersByTimeAsync(s * 1000)));
// A step's start, 10 s in: 20 s to the next code.
const START = 1_800_000_000_000 - (1_800_000_000_000 % STEP_MS) + 10_000;

beforeEach(() => {
  vi.useFakeTimers({ now: START });
  setPageShown(true);
  fake = connectFakeNative({ get_totp_code: answerNow });
});
afterEach(() => {
  cleanup();
  setPageShown(true);
  vi.useRealTimers();
});

describe("the live code of an entry", () => {
  it("counts its seconds down in the page and asks again only when the code turns over", async () => {
    const { result } = renderHook(() => useTotpCode(7, true));
    await passSeconds(0);
    expect(result.current).toEqual({ code: stepCode(START), seconds_remaining: 20 });

    await passSeconds(5);
    expect(result.current?.seconds_remaining).toBe(15);
    await passSeconds(14);
    expect(result.current).toEqual({ code: stepCode(START), seconds_remaining: 1 });
    expect(asked()).toBe(1);

    await passSeconds(1);
    expect(result.current).toEqual({ code: stepCode(START + STEP_MS), seconds_remaining: 30 });
    expect(asked()).toBe(2);
  });

  it("a failed ask keeps the code shown and is tried again a second later", async () => {
    const { result } = renderHook(() => useTotpCode(7, true));
    await passSeconds(0);
    fake.answers.get_totp_code = () => Promise.reject("vault busy");
    await passSeconds(20);
    expect(result.current?.code).toBe(stepCode(START));
    fake.answers.get_totp_code = answerNow;
    await passSeconds(1);
    expect(result.current).toEqual({ code: stepCode(START + STEP_MS), seconds_remaining: 29 });
  });

  it("a hidden window keeps no timer and asks nothing; shown again, it asks at once", async () => {
    const { result } = renderHook(() => useTotpCode(7, true));
    await passSeconds(0);
    act(() => setPageShown(false));
    await passSeconds(60);
    expect(asked()).toBe(1);
    expect(vi.getTimerCount()).toBe(0);

    act(() => setPageShown(true));
    await passSeconds(0);
    expect(asked()).toBe(2);
    expect(result.current).toEqual({ code: stepCode(START + 2 * STEP_MS), seconds_remaining: 20 });
  });
});
