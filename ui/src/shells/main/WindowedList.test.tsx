import { act, cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { WindowedList } from "./WindowedList";

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

/** A ResizeObserver that reports only when the test says the box was laid out. */
function stubResizeObserver() {
  const observers: (() => void)[] = [];
  vi.stubGlobal(
    "ResizeObserver",
    class {
      constructor(report: () => void) {
        observers.push(report);
      }
      observe() {}
      disconnect() {}
    },
  );
  return () => act(() => observers.forEach((report) => report()));
}

const ITEMS = Array.from({ length: 10_000 }, (_, i) => `entry ${i}`);
const ROW = 50;

function drawnRows(container: HTMLElement) {
  return [...container.querySelectorAll("[data-row]")].map((row) => Number(row.getAttribute("data-row")));
}

describe("the windowed list", () => {
  it.each([
    [800, 16],
    [1400, 28],
  ])("in a window %i px high draws %i rows until its box is measured, then the rows kept ready for scrolling", (windowHeight, before) => {
    const laidOut = stubResizeObserver();
    vi.stubGlobal("innerHeight", windowHeight);
    vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockReturnValue(300);
    const { container } = render(
      <WindowedList items={ITEMS} rowHeight={ROW} render={(_item, i, style) => <span data-row={i} style={style} />} focusIndex={-1} />,
    );
    // Before the first layout the box may be as high as the window: rows for that, none below.
    expect(drawnRows(container)).toStrictEqual([...Array(before).keys()]);

    laidOut();
    // 300 px measured: the 6 rows in view and 8 more below.
    expect(drawnRows(container)).toStrictEqual([...Array(14).keys()]);
    // Each row is its own element, placed at its place in the column: nothing wraps it.
    const last = container.querySelector<HTMLElement>('[data-row="13"]')!;
    expect([last.style.position, last.style.top, last.style.height]).toStrictEqual(["absolute", `${13 * ROW}px`, `${ROW}px`]);
    expect(last.parentElement!.style.height).toBe(`${ITEMS.length * ROW}px`);
  });
});
