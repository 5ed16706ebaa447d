// Writing to and clearing the system clipboard from the windows' screens. A copied secret is
// cleared after the chosen number of seconds by one timer of the page, whichever screen copied
// it: a later copy of a secret takes the place of an earlier one, and leaving the screen that
// copied it never cancels the clear. The program is told of each clear to come, and does it when
// it quits before the page's timer fires.

import { shellCommands } from "../api";

/** Writes the text through the web view's clipboard, or, when that is missing or refuses,
 *  through a hidden text area and the document's copy command. */
export async function copyToClipboard(text: string): Promise<void> {
  try {
    await navigator.clipboard.writeText(text);
    return;
  } catch {
    /* fall back below */
  }
  const area = document.createElement("textarea");
  area.value = text;
  area.style.position = "fixed";
  area.style.top = "-9999px";
  area.style.left = "-9999px";
  area.style.opacity = "0";
  document.body.appendChild(area);
  area.select();
  try {
    if (!document.execCommand("copy")) throw new Error("copy refused");
  } finally {
    area.remove();
  }
}

/** Empties the clipboard natively; when that fails, writes empty text through the web view. */
export async function clearClipboardNow(): Promise<void> {
  try {
    await shellCommands.clearClipboard();
  } catch {
    await navigator.clipboard?.writeText("").catch(() => {});
  }
}

/** The seconds after which a copied secret is cleared, as the settings keep them (0 = never). */
export const CLIPBOARD_CLEAR_KEY = "clipboard_clear_sec";
export const DEFAULT_CLIPBOARD_CLEAR_SEC = 30;

export function storedClipboardClearSeconds(): number {
  const n = Number.parseInt(localStorage.getItem(CLIPBOARD_CLEAR_KEY) ?? "", 10);
  return Number.isFinite(n) ? n : DEFAULT_CLIPBOARD_CLEAR_SEC;
}

let pendingClear: ReturnType<typeof setTimeout> | undefined;

/** Empties the clipboard `seconds` from now (nothing for 0 or less), in place of a clear that
 *  was still to come. */
export function scheduleClipboardClear(seconds: number): void {
  clearTimeout(pendingClear);
  pendingClear = undefined;
  if (!(seconds > 0)) return;
  shellCommands.clearClipboard(true).catch(() => {});
  pendingClear = setTimeout(() => {
    pendingClear = undefined;
    void clearClipboardNow();
  }, seconds * 1000);
}

/** Copies a secret and has it cleared after `seconds` (by default the stored setting). */
export async function copySecret(text: string, seconds = storedClipboardClearSeconds()): Promise<void> {
  await copyToClipboard(text);
  scheduleClipboardClear(seconds);
}
