// The countdown after a secret was copied: `start` cancels a running one, shows the full
// seconds, lowers them once a second and has the clipboard emptied when they run out (by the
// page's one clear, see clipboard.ts). Nothing happens for 0 seconds. A clear that is due still
// happens after the caller left the screen or while the window is hidden; only the ticking stops
// with them. The seconds are counted from the clear's moment, so a window shown again shows what
// is left at once.

import { useCallback, useEffect, useState } from "react";
import { scheduleClipboardClear } from "./clipboard";
import { usePageShown } from "./usePageShown";

const SECOND_MS = 1000;

export function useClipboardCountdown(seconds: number) {
  const [remaining, setRemaining] = useState(0);
  // When the clipboard is cleared, while a countdown runs.
  const [clearsAt, setClearsAt] = useState<number | null>(null);
  const shown = usePageShown();

  useEffect(() => {
    if (clearsAt === null || !shown) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const tick = () => {
      const left = Math.max(0, Math.ceil((clearsAt - Date.now()) / SECOND_MS));
      setRemaining(left);
      if (left === 0) return setClearsAt(null);
      timer = setTimeout(tick, (clearsAt - Date.now()) % SECOND_MS || SECOND_MS);
    };
    tick();
    return () => clearTimeout(timer);
  }, [clearsAt, shown]);

  const start = useCallback(() => {
    if (seconds <= 0) return;
    scheduleClipboardClear(seconds);
    setRemaining(seconds);
    setClearsAt(Date.now() + seconds * SECOND_MS);
  }, [seconds]);

  /** Forgets the countdown shown (a new entry in the detail); a clear already due stays due. */
  const reset = useCallback(() => {
    setClearsAt(null);
    setRemaining(0);
  }, []);

  return { remaining, start, reset };
}
