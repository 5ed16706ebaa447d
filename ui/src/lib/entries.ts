// Pure helpers over entry records: the type icons, the shapes kept as JSON text in the password
// and custom-field columns, the tag list, the list's filters and the favicon address.

import type { CardData, CustomField, Entry, IdentityData } from "../types";

export const ENTRY_TYPE_ICONS: Readonly<Record<string, string>> = Object.freeze({
  password: "🔑",
  note: "📝",
  card: "💳",
  identity: "🪪",
});

export function entryTypeIcon(type: string): string {
  return ENTRY_TYPE_ICONS[type] ?? "🔑";
}

export const EMPTY_CARD: Readonly<CardData> = Object.freeze({ number: "", expiry: "", cvv: "" });
export const EMPTY_IDENTITY: Readonly<IdentityData> = Object.freeze({ id_number: "", birth_date: "", phone: "", address: "" });

/** Reads JSON text over an empty record: text that is not a JSON object gives the empty record,
 *  and only the record's own keys with text values are taken. */
function overlay<T extends Record<string, string>>(empty: Readonly<T>, text: string): T {
  const out = { ...empty } as T;
  try {
    const parsed: unknown = JSON.parse(text);
    if (parsed && typeof parsed === "object" && !Array.isArray(parsed)) {
      for (const key of Object.keys(empty) as (keyof T)[]) {
        const value = (parsed as Record<string, unknown>)[key as string];
        if (typeof value === "string") out[key] = value as T[keyof T];
      }
    }
  } catch {
    /* not JSON: the empty record */
  }
  return out;
}

export const parseCard = (text: string): CardData => overlay(EMPTY_CARD, text);
export const parseIdentity = (text: string): IdentityData => overlay(EMPTY_IDENTITY, text);

export function parseCustomFields(text: string): CustomField[] {
  try {
    const parsed: unknown = JSON.parse(text);
    if (!Array.isArray(parsed)) return [];
    return parsed
      .filter((f): f is Record<string, unknown> => !!f && typeof f === "object")
      .map((f) => ({ key: String(f.key ?? ""), value: String(f.value ?? "") }));
  } catch {
    return [];
  }
}

/** The comma-separated pieces, trimmed, empty ones dropped. */
export function splitTags(text: string): string[] {
  return text
    .split(",")
    .map((piece) => piece.trim())
    .filter((piece) => piece !== "");
}

export const FAVORITES_SELECTION = "__favorites__";
export const TAG_PREFIX = "__tag:";

/** What the list shows of the queried entries: the sidebar's favourites or tag, then the health
 *  panel's ids, then the type; the order of `entries` is kept. */
export function visibleEntries(
  entries: readonly Entry[],
  selection: string | null,
  healthIds: readonly number[] | null,
  typeFilter: string | null,
): Entry[] {
  let out = entries.slice();
  if (selection === FAVORITES_SELECTION) out = out.filter((e) => e.is_favorite);
  else if (selection?.startsWith(TAG_PREFIX)) {
    const tag = selection.slice(TAG_PREFIX.length);
    out = out.filter((e) => splitTags(e.tags).includes(tag));
  }
  if (healthIds) {
    const ids = new Set(healthIds);
    out = out.filter((e) => ids.has(e.id));
  }
  if (typeFilter) out = out.filter((e) => e.entry_type === typeFilter);
  return out;
}

/** The category a list query sends for a sidebar choice: none for all, favourites and tags. */
export function queryCategory(selection: string | null): string | undefined {
  if (selection === null || selection === FAVORITES_SELECTION || selection.startsWith(TAG_PREFIX)) return undefined;
  return selection;
}

/** Whether an entry's address may go to the system browser: the configuration's opening rule
 *  ("http://" or "https://", then a letter, digit or underscore and at least one more
 *  character), limited to web addresses. The address is opened exactly as tested. */
export function isWebUrl(url: string): boolean {
  return /^https?:\/\/\w.+$/.test(url);
}

/** The host of an entry's address, which is all the icon service is told; "" when there is none.
 *  An address typed without a scheme ("example.com/login") is read as a web address. */
export function urlHost(url: string): string {
  const trimmed = url.trim();
  if (trimmed === "") return "";
  // Only an address without any scheme is read as a web address; "ftp://host" is not one.
  const candidates = /^[a-z][a-z0-9+.-]*:\/\//i.test(trimmed) ? [trimmed] : [`https://${trimmed}`];
  for (const candidate of candidates) {
    try {
      const parsed = new URL(candidate);
      if ((parsed.protocol === "http:" || parsed.protocol === "https:") && parsed.hostname) return parsed.hostname;
    } catch {
      /* try the next reading */
    }
  }
  return "";
}

/** The icon address for a login with an address, or null: the service's base with the host and
 *  the pixel size as query parameters. */
export function faviconUrl(base: string, entry: Pick<Entry, "entry_type" | "url">, size: number): string | null {
  if (entry.entry_type !== "password" || base === "") return null;
  const host = urlHost(entry.url);
  if (host === "") return null;
  const sep = base.includes("?") ? "&" : "?";
  return `${base}${sep}domain=${encodeURIComponent(host)}&sz=${size}`;
}

/** Where the program serves the icon service's answers from the icons it keeps for its run (by
 *  host and size, in memory only), on the page's own origin. */
export const SESSION_ICON_PATH = "/__icon";

/** The icon address of faviconUrl, asked of the program instead of the service: an icon already
 *  fetched during this run is drawn again (after a lock, a search, a row scrolled back) without
 *  another request to the service. Null where faviconUrl is null. */
export function sessionIconUrl(base: string, entry: Pick<Entry, "entry_type" | "url">, size: number): string | null {
  if (faviconUrl(base, entry, size) === null) return null;
  return `${SESSION_ICON_PATH}?domain=${encodeURIComponent(urlHost(entry.url))}&sz=${size}`;
}

/** The text of a secure note as shown and copied. A note made here keeps its text in the secret
 *  field; one brought in by an import may keep it in the notes field instead; when both hold text
 *  both are shown, the secret first. */
export function noteText(secret: string | null, notes: string): string {
  return [secret ?? "", notes].filter((part) => part !== "").join("\n\n");
}
