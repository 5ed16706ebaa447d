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

/** Why records of a file that was read are not among its entries. */
export type SkipReason =
  /** Payment cards, a kind the import does not take. */
  | "cards"
  /** Identities, a kind the import does not take. */
  | "identities"
  /** Lines or items that cannot be read as an entry (too few fields, an unknown kind). */
  | "unreadable"
  /** Records without a title. */
  | "untitled"
  /** Entries the other program had moved to its recycle bin. */
  | "recycled"
  /** Records that hold no field at all (a CSV line of empty fields, `{}` in a list). */
  | "empty";

/** How many records were left out, by reason; a reason that did not occur is absent. */
export type Skipped = Partial<Record<SkipReason, number>>;

/** What imported entries held that the import does not keep, by kind. */
export type LeftOutKind =
  /** Custom fields of an entry (any type: text, hidden, checkbox, linked; a KeePass entry's own strings). */
  | "customFields"
  /** Web addresses after an entry's first one. */
  | "extraUrls"
  /** Favourite marks. */
  | "favorites"
  /** Folders of the other program (every imported entry lands in one category). */
  | "folders"
  /** Groups of a KeePass file below its top group (every imported entry lands in one category). */
  | "groups";

/** How many of each kind were left out; a kind that did not occur is absent. */
export type LeftOut = Partial<Record<LeftOutKind, number>>;

export type ImportParse =
  | { ok: true; entries: ParsedEntry[]; skipped: Skipped; leftOut?: LeftOut }
  | { ok: false; problem: ImportProblem };

/** Adds one record left out for `reason` (or `count` of them; also for the kinds of LeftOut). */
export function skip<K extends string>(skipped: Partial<Record<K, number>>, reason: K, count = 1): Partial<Record<K, number>> {
  if (count > 0) skipped[reason] = (skipped[reason] ?? 0) + count;
  return skipped;
}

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

/** The parse of `entries` after dropping those whose trimmed title is empty (every foreign CSV
 *  and the Bitwarden reading for a team do), counted as untitled. */
export function withTitles(entries: ParsedEntry[], skipped: Skipped = {}): ImportParse {
  const titled = entries.filter((e) => e.title.trim() !== "");
  return { ok: true, entries: titled, skipped: skip(skipped, "untitled", entries.length - titled.length) };
}
