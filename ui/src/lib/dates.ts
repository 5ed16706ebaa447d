// How the screens write the vault's stored times. Dates and times are written in the form of the
// interface language, never in the web view's own locale (which the user did not choose).

/** A stored time ("2026-12-16 04:33:00" in UTC, as SQLite writes it, or RFC 3339), or null
 *  when the text does not read as a time. */
export function readStoredTime(text: string): Date | null {
  const d = new Date(text.includes("T") || text.endsWith("Z") ? text : `${text.replace(" ", "T")}Z`);
  return Number.isNaN(d.getTime()) ? null : d;
}

/** A stored time as local day/month/year hour:minute, two digits each; the text itself when it
 *  does not read as a time. */
export function historyStamp(text: string): string {
  const d = readStoredTime(text);
  if (!d) return text;
  const p = (n: number) => String(n).padStart(2, "0");
  return `${p(d.getDate())}/${p(d.getMonth() + 1)}/${String(d.getFullYear()).slice(-2)} ${p(d.getHours())}:${p(d.getMinutes())}`;
}

/** A stored time in local time, written the way `language` ("es", "en") writes dates; the text
 *  itself when it does not read as a time. */
export function languageDate(text: string, language: string, options: Intl.DateTimeFormatOptions): string {
  const d = readStoredTime(text);
  if (!d) return text;
  try {
    return d.toLocaleString(language, options);
  } catch {
    return d.toLocaleString("es", options);
  }
}

export const SHORT_DATE_TIME: Intl.DateTimeFormatOptions = { dateStyle: "short", timeStyle: "short" };

/** A stored time as a short Spanish date and time; the text itself when it does not read. */
export function spanishDate(text: string): string {
  return languageDate(text, "es-ES", SHORT_DATE_TIME);
}
