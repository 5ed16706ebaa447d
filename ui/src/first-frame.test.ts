import { describe, expect, it, vi } from "vitest";
import { afterFirstPaint, FIRST_PAINT_WAIT_MS, type FrameScheduler } from "./first-frame";

/** A page whose frames and timers run only when the test says so. */
function fakePage(hidden = false) {
  const frames: (() => void)[] = [];
  const timers: { callback: () => void; ms: number }[] = [];
  const scheduler: FrameScheduler = {
    requestAnimationFrame: (callback) => frames.push(callback),
    setTimeout: (callback, ms) => timers.push({ callback, ms }),
    hidden: () => hidden,
  };
  const runFrame = () => frames.splice(0).forEach((f) => f());
  const runTimers = (upTo: number) => {
    for (const t of timers.splice(0)) {
      if (t.ms <= upTo) t.callback();
      else timers.push(t);
    }
  };
  return { scheduler, runFrame, runTimers };
}

describe("afterFirstPaint", () => {
  it("runs the task after the frame is painted, not before nor inside the frame callback", () => {
    const page = fakePage();
    const task = vi.fn();
    afterFirstPaint(task, page.scheduler);
    expect(task).not.toHaveBeenCalled();
    page.runFrame();
    expect(task).not.toHaveBeenCalled();
    page.runTimers(0);
    expect(task).toHaveBeenCalledTimes(1);
    page.runTimers(FIRST_PAINT_WAIT_MS);
    expect(task).toHaveBeenCalledTimes(1);
  });

  it("runs the task anyway, once, when no frame comes in time", () => {
    const page = fakePage();
    const task = vi.fn();
    afterFirstPaint(task, page.scheduler);
    page.runTimers(FIRST_PAINT_WAIT_MS - 1);
    expect(task).not.toHaveBeenCalled();
    page.runTimers(FIRST_PAINT_WAIT_MS);
    expect(task).toHaveBeenCalledTimes(1);
    page.runFrame();
    page.runTimers(0);
    expect(task).toHaveBeenCalledTimes(1);
  });

  it("runs the task at once in a hidden page, which paints no frames", () => {
    const page = fakePage(true);
    const task = vi.fn();
    afterFirstPaint(task, page.scheduler);
    expect(task).toHaveBeenCalledTimes(1);
  });
});
