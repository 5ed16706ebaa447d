// What an import parser of the front end answers: the entries a file holds, or why the file is
// not a file of its format. A well-formed file without entries (a CSV of only its header) is a
// success with no entries, never a problem.

import type { EntryInput } from "../../types";

/** Why a file cannot be read as its format; the import panel words each one. */
export type ImportProblem =
  /** Nothing but white space, or no text at all. */
  | "empty"
  /** Holds NUL characters: a binary file, not text. */
  | "notText"
  /** A quoted CSV field that never closes. */
  | "unclosedQuote"
  /** A CSV whose header is not the header of the chosen format. */
  | "wrongHeader"
  /** Not JSON text. */
  | "notJson"
  /** JSON without the array `items` of a Bitwarden export. */
  | "notBitwarden"
  /** Not well-formed XML. */
  | "notXml"
  /** XML whose root is not a KeePass export's `KeePassFile`. */
  | "notKeePass";

/** A parsed entry: an `EntryInput` with every field present (custom fields always "[]"). */
export type ParsedEntry = Required<EntryInput>;

export type ImportParse = { ok: true; entries: ParsedEntry[] } | { ok: false; problem: ImportProblem };

export const UNTITLED = "Sin título";

export function entry(fields: Partial<ParsedEntry> & Pick<ParsedEntry, "title" | "category">): ParsedEntry {
  return {
    username: "",
    password: "",
    url: "",
    notes: "",
    entry_type: "password",
    totp_secret: "",
    custom_fields: "[]",
    tags: "",
    ...fields,
  };
}

/** The problem of a text before any format looks at it: none, no text, or a binary file. */
export function textProblem(text: string): ImportProblem | null {
  if (text.includes("\u0000")) return "notText";
  if (text.replace(/^\uFEFF/, "").trim() === "") return "empty";
  return null;
}

/** Entries whose trimmed title is empty are dropped by every parser but KeePass's. */
export function withTitles(entries: ParsedEntry[]): ParsedEntry[] {
  return entries.filter((e) => e.title.trim() !== "");
}
