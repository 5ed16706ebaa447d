// How the screens write the vault's stored times.

/** A stored time ("2026-12-16 04:33:00" in UTC, or RFC 3339) as local day/month/year
 *  hour:minute, two digits each; the text itself when it does not read as a time. */
export function historyStamp(text: string): string {
  const d = new Date(text.includes("T") || text.endsWith("Z") ? text : `${text.replace(" ", "T")}Z`);
  if (Number.isNaN(d.getTime())) return text;
  const p = (n: number) => String(n).padStart(2, "0");
  return `${p(d.getDate())}/${p(d.getMonth() + 1)}/${String(d.getFullYear()).slice(-2)} ${p(d.getHours())}:${p(d.getMinutes())}`;
}

/** A stored time as a short Spanish date and time; the text itself when it does not read. */
export function spanishDate(text: string): string {
  const d = new Date(text.includes("T") || text.endsWith("Z") ? text : `${text.replace(" ", "T")}Z`);
  return Number.isNaN(d.getTime()) ? text : d.toLocaleString("es-ES", { dateStyle: "short", timeStyle: "short" });
}
