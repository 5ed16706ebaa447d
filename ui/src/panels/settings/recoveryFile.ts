// The text file the fresh recovery codes are saved to. Each code gives back the master password,
// so the desktop writes every page download readable by the user alone.

import { saveTextFile } from "../../lib/saveTextFile";

export const RECOVERY_FILE_PREFIX = "tolvarium-recovery-codes-";

/** The file name for codes generated at `now` (its UTC date). */
export const recoveryFileName = (now: Date) => `${RECOVERY_FILE_PREFIX}${now.toISOString().slice(0, 10)}.txt`;

/** The file's text: a heading, the date, the note, then one numbered line per code. */
export function recoveryFileText(codes: readonly string[], texts: { title: string; generatedOn: string; note: string }): string {
  const lines = [
    `Tolvarium — ${texts.title}`,
    texts.generatedOn,
    "",
    texts.note,
    "",
    ...codes.map((code, i) => `${String(i + 1).padStart(2, " ")}. ${code}`),
    "",
  ];
  return `${lines.join("\n")}\n`;
}

/** Saves the text through the web view's download; the blob's address is released a second
 *  later, once the download has read it. */
export const downloadText = (name: string, text: string) => saveTextFile(name, text, "text/plain;charset=utf-8", 1000);
