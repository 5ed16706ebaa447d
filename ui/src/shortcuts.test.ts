import { describe, expect, it } from "vitest";
import recordedShortcuts from "../../tests/fixtures/recorded_shortcuts.json";
import { DEFAULT_SHORTCUTS, loadShortcuts, matchesShortcut, SHORTCUTS_STORAGE_KEY, shortcutFromKeyPress } from "./shortcuts";

const press = (key: string, mods: Partial<Record<"ctrl" | "meta" | "shift" | "alt", boolean>> = {}) => ({
  key,
  ctrlKey: !!mods.ctrl,
  metaKey: !!mods.meta,
  shiftKey: !!mods.shift,
  altKey: !!mods.alt,
});

describe("matchesShortcut", () => {
  it.each([
    ["Ctrl+F", press("f", { ctrl: true }), true],
    ["Ctrl+F", press("f", { meta: true }), true],
    ["Ctrl+F", press("F", { ctrl: true }), true],
    ["ctrl+f", press("f", { ctrl: true }), true],
    ["Ctrl+F", press("f", { ctrl: true, shift: true }), false],
    ["Ctrl+F", press("f", { ctrl: true, alt: true }), false],
    ["Ctrl+F", press("f"), false],
    ["Ctrl+F", press("g", { ctrl: true }), false],
    ["Shift+Ctrl+K", press("K", { ctrl: true, shift: true }), true],
    ["Alt+Shift+Ctrl+K", press("k", { ctrl: true, shift: true, alt: true }), true],
    ["F5", press("F5"), true],
    ["F5", press("F5", { ctrl: true }), false],
    ["Ctrl+Enter", press("Enter", { ctrl: true }), true],
    ["Ctrl+Super+L", press("l", { ctrl: true }), true],
    ["Ctrl+ ", press(" ", { ctrl: true }), true],
    ["Ctrl+Shift+Space", press(" ", { ctrl: true, shift: true }), true],
    ["Ctrl+Plus", press("+", { ctrl: true }), true],
    ["Ctrl+Space", press("s", { ctrl: true }), false],
  ] as const)("%s against %o → %s", (shortcut, event, expected) => {
    expect(matchesShortcut(event, shortcut)).toBe(expected);
  });
});

describe("shortcutFromKeyPress", () => {
  it.each([
    ["all modifiers in the fixed order", press("k", { shift: true, alt: true, ctrl: true }), "Ctrl+Alt+Shift+K"],
    ["Meta writes Ctrl", press("n", { meta: true }), "Ctrl+N"],
    ["a function key alone", press("F2"), "F2"],
    ["a named key keeps its name", press("ArrowUp", { alt: true }), "Alt+ArrowUp"],
    ["the space bar is written by name", press(" ", { ctrl: true, shift: true }), "Ctrl+Shift+Space"],
    ["the plus key is written by name", press("+", { ctrl: true }), "Ctrl+Plus"],
    ["a shifted symbol is kept as typed", press("!", { shift: true }), "Shift+!"],
    ["Shift alone records nothing", press("Shift", { shift: true }), null],
    ["Control alone records nothing", press("Control", { ctrl: true }), null],
    ["Meta alone records nothing", press("Meta", { meta: true }), null],
    ["Alt alone records nothing", press("Alt", { alt: true }), null],
  ] as const)("%s", (_name, event, expected) => {
    expect(shortcutFromKeyPress(event)).toBe(expected);
  });

  it("what it records is matched by the same press", () => {
    for (const event of [press("j", { ctrl: true, alt: true }), press(" ", { ctrl: true }), press("+", { alt: true })]) {
      expect(matchesShortcut(event, shortcutFromKeyPress(event)!)).toBe(true);
    }
  });

  // The same table is read by the native shortcut parser's test: every text recorded here must be
  // one the system registration accepts.
  it.each(recordedShortcuts)("$key with %o is written $text", ({ key, ctrl, alt, shift, text }) => {
    expect(shortcutFromKeyPress(press(key, { ctrl, alt, shift }))).toBe(text);
  });
});

describe("loadShortcuts", () => {
  const storageWith = (value: string | null) => ({ getItem: (k: string) => (k === SHORTCUTS_STORAGE_KEY ? value : null) });

  it.each([
    ["nothing stored", null, { ...DEFAULT_SHORTCUTS }],
    ["only lock stored", JSON.stringify({ lock: "Ctrl+Shift+L" }), { ...DEFAULT_SHORTCUTS, lock: "Ctrl+Shift+L" }],
    ["everything stored", JSON.stringify({ search: "A", newEntry: "B", lock: "C", quickAccess: "D" }), { search: "A", newEntry: "B", lock: "C", quickAccess: "D" }],
    ["extra members are carried along", JSON.stringify({ extra: "X" }), { ...DEFAULT_SHORTCUTS, extra: "X" }],
    ["invalid JSON", "{not json", { ...DEFAULT_SHORTCUTS }],
    ["JSON that is not an object", "42", { ...DEFAULT_SHORTCUTS }],
  ])("%s", (_name, stored, expected) => {
    expect(loadShortcuts(storageWith(stored))).toStrictEqual(expected);
  });

  it("never hands out the shared defaults object", () => {
    const a = loadShortcuts(storageWith(null));
    a.lock = "changed";
    expect(DEFAULT_SHORTCUTS.lock).toBe("Ctrl+L");
    expect(loadShortcuts(storageWith(null)).lock).toBe("Ctrl+L");
  });
});
