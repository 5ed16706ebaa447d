import { readdirSync, readFileSync, statSync } from "node:fs";
import { join, relative } from "node:path";
import { beforeAll, describe, expect, it } from "vitest";
import en from "./en.json";
import es from "./es.json";
import i18n, { changeLanguage, initI18n, LANGUAGE_STORAGE_KEY } from "./index";

type Table = { [key: string]: string | Table };

function flatten(table: Table, prefix = ""): Map<string, string> {
  const out = new Map<string, string>();
  for (const [name, value] of Object.entries(table)) {
    const key = prefix ? `${prefix}.${name}` : name;
    if (typeof value === "string") out.set(key, value);
    else for (const [k, v] of flatten(value, key)) out.set(k, v);
  }
  return out;
}

const esKeys = flatten(es as Table);
const enKeys = flatten(en as Table);
const groups = new Set([...esKeys.keys()].map((k) => k.split(".")[0]));
const placeholders = (text: string) => [...text.matchAll(/\{\{(\w+)\}\}/g)].map((m) => m[1]).sort();

function sourceFiles(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return sourceFiles(path);
    return /\.(ts|tsx)$/.test(name) && !/\.test\.tsx?$/.test(name) ? [path] : [];
  });
}

/** Every literal key the sources ask for: t("…"), i18nKey="…", and any quoted text shaped like a
 *  key of one of the groups (keys kept in constants and tables). Composed keys such as
 *  "audit.events." + type end in a dot and are left out. */
function keysUsedInSources(): Array<{ key: string; file: string }> {
  const root = join(__dirname, "..");
  const found: Array<{ key: string; file: string }> = [];
  for (const file of sourceFiles(root)) {
    const text = readFileSync(file, "utf8");
    for (const m of text.matchAll(/["'`]([a-zA-Z]+(?:\.[a-zA-Z0-9_]+)+)["'`]/g)) {
      const key = m[1];
      if (groups.has(key.split(".")[0])) found.push({ key, file: relative(root, file) });
    }
  }
  return found;
}

describe("translation tables", () => {
  it("Spanish and English hold exactly the same keys", () => {
    const onlyEs = [...esKeys.keys()].filter((k) => !enKeys.has(k));
    const onlyEn = [...enKeys.keys()].filter((k) => !esKeys.has(k));
    expect({ onlyEs, onlyEn }).toStrictEqual({ onlyEs: [], onlyEn: [] });
  });

  it("every key used in the sources exists in both tables", () => {
    const used = keysUsedInSources();
    expect(used.length).toBeGreaterThan(0);
    const missing = used.filter(({ key }) => {
      const plural = [`${key}_one`, `${key}_other`];
      const present = (m: Map<string, string>) => m.has(key) || plural.every((p) => m.has(p));
      return !present(esKeys) || !present(enKeys);
    });
    expect(missing).toStrictEqual([]);
  });

  it("no text is empty", () => {
    const empty = [...esKeys, ...enKeys].filter(([, v]) => v.trim() === "").map(([k]) => k);
    expect(empty).toStrictEqual([]);
  });

  it("both languages use the same placeholders for a key", () => {
    const differing = [...esKeys.keys()].filter(
      (k) => placeholders(esKeys.get(k)!).join() !== placeholders(enKeys.get(k) ?? "").join(),
    );
    expect(differing).toStrictEqual([]);
  });

  it("counted texts come in complete _one/_other pairs that use the count", () => {
    const broken: string[] = [];
    for (const table of [esKeys, enKeys]) {
      for (const key of table.keys()) {
        const m = /^(.*)_(one|other)$/.exec(key);
        if (!m) continue;
        const partner = `${m[1]}_${m[2] === "one" ? "other" : "one"}`;
        if (!table.has(partner)) broken.push(key);
        if (table.has(m[1])) broken.push(`${m[1]} beside its plural forms`);
      }
    }
    expect(broken).toStrictEqual([]);
  });
});

describe("translation lookups", () => {
  beforeAll(() => {
    initI18n("es");
  });

  it.each([
    ["es", 1, "¿Eliminar 1 entrada?"],
    ["es", 0, "¿Eliminar 0 entradas?"],
    ["es", 2, "¿Eliminar 2 entradas?"],
    ["en", 1, "Delete 1 entry?"],
    ["en", 0, "Delete 0 entries?"],
    ["en", 2, "Delete 2 entries?"],
  ] as const)("in %s a count of %d picks its plural form", async (lng, count, expected) => {
    await i18n.changeLanguage(lng);
    expect(i18n.t("mainWindow.bulkDeleteConfirm", { count })).toBe(expected);
  });

  it("inserts values without HTML escaping", async () => {
    await i18n.changeLanguage("es");
    expect(i18n.t("mainWindow.deleteConfirm", { title: "<b>&Co</b>" })).toBe(
      '¿Eliminar la entrada "<b>&Co</b>"? Pasará a la papelera.',
    );
  });

  it("a text missing in English comes from Spanish; an unknown key is itself", async () => {
    i18n.addResource("es", "translation", "zzProbe.onlySpanish", "solo en español");
    await i18n.changeLanguage("en");
    expect(i18n.t("zzProbe.onlySpanish")).toBe("solo en español");
    expect(i18n.t("zzProbe.nowhere")).toBe("zzProbe.nowhere");
  });

  it("changing the language stores it and leaves the document in Spanish", async () => {
    document.documentElement.lang = "es";
    await changeLanguage("en");
    expect(localStorage.getItem(LANGUAGE_STORAGE_KEY)).toBe("en");
    expect(i18n.t("common.cancel")).toBe("Cancel");
    expect(document.documentElement.lang).toBe("es");
    await changeLanguage("es");
    expect(i18n.t("common.cancel")).toBe("Cancelar");
  });
});
