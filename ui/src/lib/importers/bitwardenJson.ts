// A Bitwarden JSON export, read in the front end two ways: for imports into a team category, where
// every element of `items` is one entry (type 2, a secure note, becomes a note; anything else a
// login), and as the vault's own import will read it, to say what that import took and left.

import { entry, skip, textProblem, UNTITLED, withTitles, type ImportParse, type ImportProblem, type LeftOut, type ParsedEntry, type Skipped } from "./importResult";

export const BITWARDEN_CATEGORY = "Importado Bitwarden";

type Json = Record<string, unknown>;
const isObject = (value: unknown): value is Json => typeof value === "object" && value !== null && !Array.isArray(value);
const text = (value: unknown) => (typeof value === "string" ? value : "");

function itemEntry(item: unknown): ParsedEntry {
  const it = isObject(item) ? item : {};
  const login = isObject(it.login) ? it.login : {};
  const uris = Array.isArray(login.uris) ? login.uris : [];
  const name = it.name;
  return entry({
    title: name === undefined || name === null ? UNTITLED : typeof name === "string" ? name : String(name),
    username: text(login.username),
    password: text(login.password),
    url: isObject(uris[0]) ? text(uris[0].uri) : "",
    notes: text(it.notes),
    category: BITWARDEN_CATEGORY,
    entry_type: it.type === 2 ? "note" : "password",
    totp_secret: text(login.totp),
  });
}

/** What the imported items held that no entry keeps: their custom fields (every type), the web
 *  addresses after the first, their favourite marks, and the folders (an entry lands in one
 *  category, whatever its folder): those the file lists and any other an item names. */
function itemsLeftOut(items: readonly Json[], fileFolders: readonly unknown[]): LeftOut {
  const leftOut: LeftOut = {};
  // Every folder of the file is lost, also one that held only what was not imported.
  const folders = new Set<string>(fileFolders.flatMap((f) => (isObject(f) && typeof f.id === "string" ? [f.id] : [])));
  for (const item of items) {
    if (Array.isArray(item.fields)) skip(leftOut, "customFields", item.fields.length);
    const login = isObject(item.login) ? item.login : {};
    if (Array.isArray(login.uris)) skip(leftOut, "extraUrls", login.uris.length - 1);
    if (item.favorite === true) skip(leftOut, "favorites");
    if (typeof item.folderId === "string" && item.folderId !== "") folders.add(item.folderId);
  }
  return skip(leftOut, "folders", folders.size);
}

/** The `items` of an export, or why the text is not one. */
function readItems(content: string): { ok: true; items: unknown[]; folders: unknown[] } | { ok: false; problem: ImportProblem } {
  const problem = textProblem(content);
  if (problem) return { ok: false, problem };
  let parsed: unknown;
  try {
    parsed = JSON.parse(content.replace(/^\uFEFF/, ""));
  } catch {
    return { ok: false, problem: "notJson" };
  }
  if (!isObject(parsed) || !Array.isArray(parsed.items)) return { ok: false, problem: "notBitwarden" };
  return { ok: true, items: parsed.items, folders: Array.isArray(parsed.folders) ? parsed.folders : [] };
}

export function parseBitwardenJson(content: string): ImportParse {
  const read = readItems(content);
  if (!read.ok) return read;
  const parsed = withTitles(read.items.map(itemEntry));
  if (!parsed.ok) return parsed;
  const kept = read.items.filter((item): item is Json => isObject(item) && itemEntry(item).title.trim() !== "");
  return { ...parsed, leftOut: itemsLeftOut(kept, read.folders) };
}

const BITWARDEN_LOGIN = 1;
const BITWARDEN_NOTE = 2;
const BITWARDEN_CARD = 3;
const BITWARDEN_IDENTITY = 4;
export const VAULT_CATEGORY = "General";

/** What the vault's own Bitwarden import takes from the same text: logins (with their TOTP
 *  secret) and secure notes, in category "General", titles as written; cards, identities and
 *  items it cannot read (not an object, a kind other than a whole number 1 to 4) are counted as
 *  left out, and so are the custom fields, further addresses, favourite marks and folders of the
 *  items it takes. */
export function readBitwardenForVault(content: string): ImportParse {
  const read = readItems(content);
  if (!read.ok) return read;
  const entries: ParsedEntry[] = [];
  const kept: Json[] = [];
  const skipped: Skipped = {};
  for (const item of read.items) {
    const type = isObject(item) ? item.type : undefined;
    if (type === BITWARDEN_CARD) skip(skipped, "cards");
    else if (type === BITWARDEN_IDENTITY) skip(skipped, "identities");
    else if (!isObject(item) || (type !== BITWARDEN_LOGIN && type !== BITWARDEN_NOTE)) skip(skipped, "unreadable");
    else {
      kept.push(item);
      const login = type === BITWARDEN_LOGIN && isObject(item.login) ? item.login : {};
      const uris = Array.isArray(login.uris) ? login.uris : [];
      entries.push(
        entry({
          title: typeof item.name === "string" ? item.name : UNTITLED,
          username: text(login.username),
          password: text(login.password),
          url: isObject(uris[0]) ? text(uris[0].uri) : "",
          notes: text(item.notes),
          category: VAULT_CATEGORY,
          entry_type: type === BITWARDEN_NOTE ? "note" : "password",
          totp_secret: text(login.totp),
        }),
      );
    }
  }
  return { ok: true, entries, skipped, leftOut: itemsLeftOut(kept, read.folders) };
}

/** The export as the vault's own import should read it, every item without a name (absent, null
 *  or not a text) named `untitled`: the vault's fallback title is Spanish, and the entry is
 *  titled in the language the person imports in. The text is handed back unchanged when every
 *  item has a name or the text is not an export the vault would read. */
export function withUntitledNamed(text: string, untitled: string): string {
  let root: unknown;
  try {
    root = JSON.parse(text);
  } catch {
    return text;
  }
  if (!isObject(root) || !Array.isArray(root.items)) return text;
  let named = 0;
  for (const item of root.items) {
    if (isObject(item) && typeof item.name !== "string") {
      item.name = untitled;
      named++;
    }
  }
  return named === 0 ? text : JSON.stringify(root);
}
