// The focus of a modal dialog: while it is open the keyboard stays inside it, and when it closes
// the focus goes back to what had it before (the button that opened it, most often). Dialogs can
// stand one over another (the entry dialog over a panel, the update prompt over both): only the
// one opened last holds the keyboard, and closing it hands the keyboard back to the one below.
//
// On opening, a dialog whose own contents did not take the focus (a field marked to take it)
// takes it itself, so that the screen reader announces it and Tab starts inside it.
//
// The stack of open dialogs is the page's (openDialogs.ts): it also says which dialog's own key
// handlers may act.

import { useLayoutEffect, useState, type RefObject } from "react";
import { dialogClosed, dialogOpened, openDialogCount, topDialog } from "../openDialogs";

export { keysBelongTo } from "../openDialogs";

const FOCUSABLE =
  'a[href], button:not([disabled]), input:not([disabled]):not([type="hidden"]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

function focusables(dialog: HTMLElement): HTMLElement[] {
  return [...dialog.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((el) => el.getClientRects().length > 0);
}

function onKey(event: KeyboardEvent) {
  const dialog = topDialog();
  if (event.key !== "Tab" || !dialog) return;
  const items = focusables(dialog);
  const active = document.activeElement as HTMLElement | null;
  const inside = active !== null && dialog.contains(active);
  if (items.length === 0) {
    event.preventDefault();
    dialog.focus();
    return;
  }
  const first = items[0];
  const last = items[items.length - 1];
  if (!inside || (event.shiftKey && active === first) || (!event.shiftKey && active === last) || active === dialog) {
    event.preventDefault();
    (event.shiftKey ? last : first).focus();
  }
}

/** Keeps the focus inside `dialog` while the calling component is drawn; the element needs
 *  `tabIndex={-1}` so that it can hold the focus itself. */
export function useDialogFocus(dialog: RefObject<HTMLElement | null>): void {
  // Taken while the dialog is first drawn: by the time effects run, a field of the dialog may
  // have taken the focus already. The focus moves in the same commit that draws or removes the
  // dialog, so that nothing sees it on the page's body in between.
  const [before] = useState(() => document.activeElement as HTMLElement | null);
  useLayoutEffect(() => {
    const element = dialog.current;
    if (!element) return;
    if (!element.contains(document.activeElement)) element.focus();
    dialogOpened(element);
    if (openDialogCount() === 1) document.addEventListener("keydown", onKey, true);
    return () => {
      dialogClosed(element);
      if (openDialogCount() === 0) document.removeEventListener("keydown", onKey, true);
      const below = topDialog();
      if (before && before.isConnected && before !== document.body) before.focus();
      else below?.focus();
    };
  }, [dialog, before]);
}
