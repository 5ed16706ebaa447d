// Keyboard shortcuts: the defaults, the stored set, the matching rule and the text a key press
// records. Shortcut texts are names joined by "+": modifiers first (Ctrl, Alt, Shift), then the
// key; "Ctrl" stands for Control or Meta.

export { LANGUAGES, changeLanguage, initI18n } from "./i18n";

export type AppShortcuts = { search: string; newEntry: string; lock: string; quickAccess: string };

export const SHORTCUTS_STORAGE_KEY = "app_shortcuts";

export const DEFAULT_SHORTCUTS: Readonly<AppShortcuts> = Object.freeze({
  search: "Ctrl+F",
  newEntry: "Ctrl+N",
  lock: "Ctrl+L",
  quickAccess: "Ctrl+Shift+Space",
});

/** The defaults with every member of the stored object laid over them; unreadable or invalid
 *  stored text gives the defaults and is left as it is. */
export function loadShortcuts(storage: Pick<Storage, "getItem"> | null = safeLocalStorage()): AppShortcuts {
  let raw: string | null = null;
  try {
    raw = storage?.getItem(SHORTCUTS_STORAGE_KEY) ?? null;
  } catch {
    raw = null;
  }
  if (raw === null) return { ...DEFAULT_SHORTCUTS };
  try {
    const parsed: unknown = JSON.parse(raw);
    if (parsed && typeof parsed === "object" && !Array.isArray(parsed)) {
      return { ...DEFAULT_SHORTCUTS, ...(parsed as Partial<AppShortcuts>) };
    }
  } catch {
    // fall through to the defaults
  }
  return { ...DEFAULT_SHORTCUTS };
}

/** Writes the whole set, as the owner of the shortcuts does after every change. */
export function saveShortcuts(shortcuts: AppShortcuts, storage: Pick<Storage, "setItem"> | null = safeLocalStorage()) {
  storage?.setItem(SHORTCUTS_STORAGE_KEY, JSON.stringify(shortcuts));
}

type KeyPress = Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey" | "shiftKey" | "altKey">;

/** Keys written by name rather than as their character: a blank cannot be read back from the
 *  text, and "+" is the separator. The names are the ones the native shortcut parser reads, so a
 *  recorded quick-access shortcut can be registered with the system. */
const KEYS_BY_NAME: Readonly<Record<string, string>> = Object.freeze({ " ": "Space", "+": "Plus" });
const KEY_OF_NAME: Readonly<Record<string, string>> = Object.freeze({ space: " ", plus: "+" });

/** True when the press is the shortcut: the same three modifier states (Control or Meta count as
 *  Ctrl) and the same key, compared without case ("Space" and "Plus" stand for their
 *  characters). Piece order does not matter. */
export function matchesShortcut(event: KeyPress, shortcut: string): boolean {
  const pieces = shortcut.toLowerCase().split("+");
  const last = pieces[pieces.length - 1];
  const key = KEY_OF_NAME[last] ?? last;
  return (
    (event.ctrlKey || event.metaKey) === pieces.includes("ctrl") &&
    event.shiftKey === pieces.includes("shift") &&
    event.altKey === pieces.includes("alt") &&
    event.key.toLowerCase() === key
  );
}

const MODIFIER_KEYS = new Set(["Control", "Shift", "Alt", "Meta"]);

/** The shortcut text a press records, or null for a modifier pressed alone. */
export function shortcutFromKeyPress(event: KeyPress): string | null {
  if (MODIFIER_KEYS.has(event.key)) return null;
  const parts: string[] = [];
  if (event.ctrlKey || event.metaKey) parts.push("Ctrl");
  if (event.altKey) parts.push("Alt");
  if (event.shiftKey) parts.push("Shift");
  parts.push(KEYS_BY_NAME[event.key] ?? (event.key.length === 1 ? event.key.toUpperCase() : event.key));
  return parts.join("+");
}

function safeLocalStorage(): Storage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}
