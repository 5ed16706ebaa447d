// A Bitwarden JSON export, read in the front end for imports into a team category: every element
// of `items` is one entry (type 2, a secure note, becomes a note; anything else a login).

import { entry, textProblem, UNTITLED, withTitles, type ImportParse, type ParsedEntry } from "./importResult";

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

export function parseBitwardenJson(content: string): ImportParse {
  const problem = textProblem(content);
  if (problem) return { ok: false, problem };
  let parsed: unknown;
  try {
    parsed = JSON.parse(content.replace(/^\uFEFF/, ""));
  } catch {
    return { ok: false, problem: "notJson" };
  }
  if (!isObject(parsed) || !Array.isArray(parsed.items)) return { ok: false, problem: "notBitwarden" };
  return { ok: true, entries: withTitles(parsed.items.map(itemEntry)) };
}
