// Whether the page's window is on screen. A hidden window draws nothing, so what only changes the
// picture (a countdown's seconds, a code's ring) waits for the window to be shown again instead of
// waking the page every second; deadlines that must hold while nobody looks (the clipboard's clear,
// the idle lock) do not use this.

import { useSyncExternalStore } from "react";

/** Whether the window is on screen now, for a handler that reads it once. */
export const isPageShown = () => document.visibilityState !== "hidden";

function watchShown(changed: () => void): () => void {
  document.addEventListener("visibilitychange", changed);
  return () => document.removeEventListener("visibilitychange", changed);
}

export function usePageShown(): boolean {
  return useSyncExternalStore(watchShown, isPageShown);
}
