// Whether the view that asks is still on screen, for answers that arrive after a wait: a view
// that was left sets no state of its own any more.

import { useEffect, useRef, type RefObject } from "react";

export function useStillShown(): RefObject<boolean> {
  const shown = useRef(true);
  useEffect(() => {
    shown.current = true;
    return () => {
      shown.current = false;
    };
  }, []);
  return shown;
}
