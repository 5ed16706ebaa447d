// The interface language: offered languages, the choice at page start and the stored choice.

export const LANGUAGES = [
  { code: "es", label: "Español" },
  { code: "en", label: "English" },
] as const;

export type LanguageCode = (typeof LANGUAGES)[number]["code"];
export const LANGUAGE_STORAGE_KEY = "tolvarium_lang";
export const FALLBACK_LANGUAGE: LanguageCode = "es";

const offered = (code: string): code is LanguageCode => LANGUAGES.some((l) => l.code === code);

/** Picks the language from the candidates in order (stored choice, then the web view's
 *  languages): an exact offered code anywhere wins over a regional one ("en-US"), which wins over
 *  the fallback "es". */
export function chooseLanguage(candidates: ReadonlyArray<string | null | undefined>): LanguageCode {
  const list = candidates.filter((c): c is string => typeof c === "string" && c !== "");
  const exact = list.find(offered);
  if (exact) return exact;
  for (const candidate of list) {
    const base = candidate.split("-")[0];
    if (offered(base)) return base;
  }
  return FALLBACK_LANGUAGE;
}

type StorageLike = Pick<Storage, "getItem" | "setItem">;
type NavigatorLike = { languages?: ReadonlyArray<string>; language?: string };

function readStored(storage: StorageLike | null): string | null {
  try {
    return storage?.getItem(LANGUAGE_STORAGE_KEY) ?? null;
  } catch {
    return null; // unreadable storage leaves the choice to the web view's languages
  }
}

/** The language at page start; the winner is stored at once. */
export function startLanguage(storage: StorageLike | null, nav: NavigatorLike): LanguageCode {
  const code = chooseLanguage([readStored(storage), ...(nav.languages ?? []), nav.language]);
  try {
    storage?.setItem(LANGUAGE_STORAGE_KEY, code);
  } catch {
    // Not stored: the next start decides again.
  }
  return code;
}
