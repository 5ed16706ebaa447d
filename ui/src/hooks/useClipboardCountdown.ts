// The countdown after a secret was copied: `start` cancels a running one, shows the full
// seconds, lowers them once a second and has the clipboard emptied when they run out (by the
// page's one clear, see clipboard.ts). Nothing happens for 0 seconds. A clear that is due still
// happens after the caller left the screen; only the ticking stops with it.

import { useCallback, useEffect, useRef, useState } from "react";
import { scheduleClipboardClear } from "./clipboard";

export function useClipboardCountdown(seconds: number) {
  const [remaining, setRemaining] = useState(0);
  const timers = useRef<{ tick?: ReturnType<typeof setInterval> }>({});
  const live = useRef(true);

  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
      clearInterval(timers.current.tick);
    };
  }, []);

  const start = useCallback(() => {
    if (seconds <= 0) return;
    clearInterval(timers.current.tick);
    setRemaining(seconds);
    scheduleClipboardClear(seconds);
    timers.current.tick = setInterval(() => {
      if (!live.current) return;
      setRemaining((s) => {
        if (s <= 1) clearInterval(timers.current.tick);
        return Math.max(0, s - 1);
      });
    }, 1000);
  }, [seconds]);

  /** Forgets the countdown shown (a new entry in the detail); a clear already due stays due. */
  const reset = useCallback(() => {
    clearInterval(timers.current.tick);
    setRemaining(0);
  }, []);

  return { remaining, start, reset };
}
