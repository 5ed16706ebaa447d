// useIdleLock: calls `onIdle` once the window has seen no pointer, key or touch activity for
// `minutes`, while `active`. Anything but a finite number of minutes above 0 means never; a
// delay longer than a timer can hold waits as long as it can instead of firing at once.

import { useEffect } from "react";

const IDLE_EVENTS = ["mousemove", "mousedown", "keydown", "touchstart"] as const;
/** The longest delay a timer holds (2^31 − 1 ms, about 24.8 days); a longer one fires at once. */
export const LONGEST_TIMER_MS = 2_147_483_647;

/** The idle delay for `minutes`, held to what a timer can count. */
export function idleLockDelayMs(minutes: number): number {
  return Math.min(minutes * 60 * 1000, LONGEST_TIMER_MS);
}

/** Idle locking runs only for a finite number of minutes above 0 ("abc" parses to NaN). */
export function idleLockEnabled(minutes: number): boolean {
  return Number.isFinite(minutes) && minutes > 0;
}

export function useIdleLock(active: boolean, minutes: number, onIdle: () => void): void {
  useEffect(() => {
    if (!active || !idleLockEnabled(minutes)) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const restart = () => {
      clearTimeout(timer);
      timer = setTimeout(onIdle, idleLockDelayMs(minutes));
    };
    for (const name of IDLE_EVENTS) window.addEventListener(name, restart, { passive: true });
    restart();
    return () => {
      clearTimeout(timer);
      for (const name of IDLE_EVENTS) window.removeEventListener(name, restart);
    };
  }, [active, minutes, onIdle]);
}
