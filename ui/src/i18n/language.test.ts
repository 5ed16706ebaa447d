import { describe, expect, it } from "vitest";
import { chooseLanguage, LANGUAGE_STORAGE_KEY, startLanguage } from "./language";

describe("language at page start", () => {
  it.each([
    ["regional English after an unknown language", [null, "fr-FR", "en-US"], "en"],
    ["an exact code anywhere beats an earlier regional one", [null, "en-US", "es"], "es"],
    ["nothing offered falls back to Spanish", [null, "de-DE"], "es"],
    ["no candidates at all", [], "es"],
    ["stored choice wins over the web view", ["en", "es-ES", "es"], "en"],
    ["stored code not offered falls through", ["fr", "en-GB"], "en"],
    ["stored regional code is only a regional candidate", ["es-MX", "en"], "en"],
    ["a language part alone counts", [null, "pt-BR", "es-419"], "es"],
    ["single language value is the last candidate", [null, "de", "en"], "en"],
  ] as const)("%s", (_name, candidates, expected) => {
    expect(chooseLanguage(candidates)).toBe(expected);
  });

  function memoryStorage(initial: Record<string, string> = {}) {
    const data = new Map(Object.entries(initial));
    return {
      data,
      getItem: (k: string) => data.get(k) ?? null,
      setItem: (k: string, v: string) => void data.set(k, v),
    };
  }

  it("stores the winning code at once", () => {
    const storage = memoryStorage();
    expect(startLanguage(storage, { languages: ["fr-FR", "en-US"], language: "fr-FR" })).toBe("en");
    expect(storage.data.get(LANGUAGE_STORAGE_KEY)).toBe("en");
  });

  it("a stored English choice beats a Spanish web view", () => {
    const storage = memoryStorage({ [LANGUAGE_STORAGE_KEY]: "en" });
    expect(startLanguage(storage, { languages: ["es-ES"], language: "es-ES" })).toBe("en");
  });

  it("an unreadable storage leaves the choice to the web view", () => {
    const broken = {
      getItem: () => {
        throw new Error("denied");
      },
      setItem: () => {
        throw new Error("denied");
      },
    };
    expect(startLanguage(broken, { languages: ["en-US"] })).toBe("en");
  });
});
