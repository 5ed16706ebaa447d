// A text field left focused on a screen nobody is using (the unlock screen of a locked vault)
// keeps the web view drawing its caret many times a second, for as long as the screen stays up.
// This gives the field focus back only while it is in use: once it has gone QUIET_CARET_MS
// without a key, it is blurred, and the next key pressed anywhere in the window focuses it again
// before the key takes effect, so typing the password works as if it had never left.

import { useEffect, type RefObject } from "react";

export const QUIET_CARET_MS = 15_000;

export function useQuietCaret(field: RefObject<HTMLInputElement | null>, active: boolean): void {
  useEffect(() => {
    if (!active) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    let quieted = false;
    const rest = () => {
      clearTimeout(timer);
      timer = setTimeout(() => {
        if (document.activeElement !== field.current) return;
        quieted = true;
        field.current?.blur();
      }, QUIET_CARET_MS);
    };
    const onKey = (event: KeyboardEvent) => {
      if (quieted && document.activeElement === document.body && !event.ctrlKey && !event.metaKey && !event.altKey) {
        field.current?.focus();
      }
      quieted = false;
      rest();
    };
    const onFocus = (event: FocusEvent) => {
      if (event.target === field.current) rest();
    };
    window.addEventListener("keydown", onKey, true);
    document.addEventListener("focusin", onFocus);
    rest();
    return () => {
      clearTimeout(timer);
      window.removeEventListener("keydown", onKey, true);
      document.removeEventListener("focusin", onFocus);
    };
  }, [field, active]);
}
