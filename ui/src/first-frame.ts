// Runs a task once the browser has painted the frame it is about to draw: the callback of the
// next animation frame runs just before that paint, and a task it queues runs just after it. A
// hidden page paints no frames, so there the task runs at once; and should frames not come for
// FIRST_PAINT_WAIT_MS (a busy or throttled page), the task runs anyway. It runs once.

export const FIRST_PAINT_WAIT_MS = 500;

export type FrameScheduler = {
  requestAnimationFrame: (callback: () => void) => unknown;
  setTimeout: (callback: () => void, ms: number) => unknown;
  hidden: () => boolean;
};

const pageScheduler: FrameScheduler = {
  requestAnimationFrame: (callback) => window.requestAnimationFrame(callback),
  setTimeout: (callback, ms) => window.setTimeout(callback, ms),
  hidden: () => document.visibilityState === "hidden",
};

export function afterFirstPaint(task: () => void, scheduler: FrameScheduler = pageScheduler): void {
  let done = false;
  const once = () => {
    if (done) return;
    done = true;
    task();
  };
  if (scheduler.hidden()) {
    once();
    return;
  }
  scheduler.requestAnimationFrame(() => {
    scheduler.setTimeout(once, 0);
  });
  scheduler.setTimeout(once, FIRST_PAINT_WAIT_MS);
}
