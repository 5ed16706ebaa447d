// Files in and out of the panel: a file the user picked, read as text, and a generated text
// saved through the web view's download (a temporary link whose address is released at once).

/** Today's UTC date as YYYY-MM-DD, for the names of saved files. */
export const utcDate = (now = new Date()) => now.toISOString().slice(0, 10);

export { saveTextFile } from "../../lib/saveTextFile";

/** Opens the hidden picker for files of that ending; the picker's value is reset first, so
 *  picking the same file again is seen. */
export function openPicker(input: HTMLInputElement | null, accept: string): void {
  if (!input) return;
  input.accept = accept;
  input.value = "";
  input.click();
}
