// What stands between the user and the loss of unsaved work when a dialog or panel is closed by
// the window around it (Escape, a shortcut that opens something else in its place, ✕): the
// dialog registers a question under its name while it holds such work, and whoever closes it
// asks `mayClose` first. A dialog with nothing to lose registers nothing and closes at once.

import { useEffect, useRef } from "react";

type Ask = () => Promise<boolean>;

const guards = new Map<string, Ask>();

/** True when `name` may close now: nothing is registered, or the user agreed to lose the work. */
export async function mayClose(name: string): Promise<boolean> {
  const ask = guards.get(name);
  return ask ? ask() : true;
}

/** Registers `ask` under `name` while `holding` is true; the latest `ask` is the one asked. */
export function useCloseGuard(name: string, holding: boolean, ask: Ask): void {
  const latest = useRef(ask);
  latest.current = ask;
  useEffect(() => {
    if (!holding) return;
    const registered: Ask = () => latest.current();
    guards.set(name, registered);
    return () => {
      if (guards.get(name) === registered) guards.delete(name);
    };
  }, [name, holding]);
}
