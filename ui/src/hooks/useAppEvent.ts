// Listens to one application event ("tray-lock", "cloud-session-expired") while the view is
// shown. The hook owns the subscription: it stops listening when the view goes away, also when
// that happens before the native side confirmed the subscription, and a window that may not
// listen simply gets no events.

import { useEffect, useRef } from "react";
import { listen, type UnlistenFn } from "../platform/core";

/** Calls `onEvent` with each payload of `event`. `onEvent` may change between renders without
 *  listening anew; the latest one is called. */
export function useAppEvent<T = unknown>(event: string, onEvent: (payload: T) => void): void {
  const handler = useRef(onEvent);
  handler.current = onEvent;

  useEffect(() => {
    let active = true;
    let unlisten: UnlistenFn | null = null;
    listen<T>(event, (received) => {
      if (active) handler.current(received.payload);
    })
      .then((stop) => {
        if (active) unlisten = stop;
        else stop();
      })
      .catch(() => {
        // Refused for this window: it gets no such events.
      });
    return () => {
      active = false;
      unlisten?.();
    };
  }, [event]);
}
