import { act, cleanup, render } from "@testing-library/react";
import { useRef } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { QUIET_CARET_MS, useQuietCaret } from "./useQuietCaret";

function Field() {
  const ref = useRef<HTMLInputElement>(null);
  useQuietCaret(ref, true);
  return (
    <>
      <input ref={ref} data-testid="field" autoFocus />
      <button type="button">other</button>
    </>
  );
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const key = (k: string, init: KeyboardEventInit = {}) =>
  act(() => void document.body.dispatchEvent(new KeyboardEvent("keydown", { key: k, bubbles: true, ...init })));

describe("a field left alone gives up its caret", () => {
  it("is blurred after the quiet time, and the next key focuses it again", () => {
    const { getByTestId } = render(<Field />);
    const field = getByTestId("field");
    expect(document.activeElement).toBe(field);
    act(() => void vi.advanceTimersByTime(QUIET_CARET_MS - 1));
    expect(document.activeElement).toBe(field);
    act(() => void vi.advanceTimersByTime(1));
    expect(document.activeElement).toBe(document.body);

    key("a");
    expect(document.activeElement).toBe(field);
  });

  it("keys keep it focused, and a shortcut or a field the user chose is left alone", () => {
    const { getByTestId, getByText } = render(<Field />);
    const field = getByTestId("field");
    for (let i = 0; i < 3; i++) {
      act(() => void vi.advanceTimersByTime(QUIET_CARET_MS - 1000));
      key("x");
    }
    expect(document.activeElement).toBe(field);

    act(() => void vi.advanceTimersByTime(QUIET_CARET_MS));
    key("q", { ctrlKey: true });
    expect(document.activeElement).toBe(document.body);

    act(() => getByText("other").focus());
    key("b");
    expect(document.activeElement).toBe(getByText("other"));
  });
});
