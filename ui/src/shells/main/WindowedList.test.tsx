import { act, cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { WindowedList } from "./WindowedList";

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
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
  it("draws only what can be in view until its box is measured, then the rows kept ready for scrolling", () => {
    const laidOut = stubResizeObserver();
    vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockReturnValue(300);
    const { container } = render(
      <WindowedList items={ITEMS} rowHeight={ROW} render={(_item, i) => <span data-row={i} />} focusIndex={-1} />,
    );
    // 800 px guessed before the first layout: 16 rows, none below them.
    expect(drawnRows(container)).toStrictEqual([...Array(16).keys()]);

    laidOut();
    // 300 px measured: the 6 rows in view and 8 more below.
    expect(drawnRows(container)).toStrictEqual([...Array(14).keys()]);
  });
});
