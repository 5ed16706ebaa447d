// Translation set-up: Spanish and English tables in one namespace, Spanish as the fallback.
// Values are inserted unescaped; React escapes text when it draws it.

import i18n from "i18next";
import { initReactI18next } from "react-i18next";
import en from "./en.json";
import es from "./es.json";
import { LANGUAGE_STORAGE_KEY, FALLBACK_LANGUAGE, startLanguage, type LanguageCode } from "./language";

export { LANGUAGES, LANGUAGE_STORAGE_KEY, chooseLanguage, startLanguage } from "./language";
export type { LanguageCode } from "./language";

export const resources = { es: { translation: es }, en: { translation: en } } as const;

function pageStorage(): Storage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}

/** Starts the translation library once per page, in the language chosen at start. */
export function initI18n(language?: LanguageCode) {
  if (i18n.isInitialized) return i18n;
  const lng = language ?? startLanguage(pageStorage(), typeof navigator === "undefined" ? {} : navigator);
  void i18n.use(initReactI18next).init({
    resources,
    lng,
    fallbackLng: FALLBACK_LANGUAGE,
    supportedLngs: ["es", "en"],
    interpolation: { escapeValue: false },
    returnNull: false,
    initAsync: false,
  });
  return i18n;
}

/** Switches every drawn text at once and remembers the choice for the next start. */
export async function changeLanguage(code: LanguageCode): Promise<void> {
  await i18n.changeLanguage(code);
  try {
    pageStorage()?.setItem(LANGUAGE_STORAGE_KEY, code);
  } catch {
    // The switch still holds for this page.
  }
}

export default i18n;
