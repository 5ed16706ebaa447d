// Writing to and clearing the system clipboard from the main window's screens.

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
