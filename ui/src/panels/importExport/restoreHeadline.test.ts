import { beforeAll, expect, it } from "vitest";
import i18n from "../../i18n";
import { changeLanguage, initI18n } from "../../shortcuts";
import { restoreHeadline, type RestoreCounts } from "./restoreHeadline";

beforeAll(() => initI18n("es"));

it.each<[string, "es" | "en", RestoreCounts, string]>([
  ["everything was already there", "es", { added: 0, already_present: 24 }, "Las 24 entradas ya estaban en el vault"],
  ["the one entry was already there", "es", { added: 0, already_present: 1 }, "La entrada ya estaba en el vault"],
  ["some came back, the rest was there", "es", { added: 3, already_present: 21 }, "✓ 3 entradas restauradas · 21 ya estaban en el vault"],
  ["one came back, one was there", "es", { added: 1, already_present: 1 }, "✓ 1 entrada restaurada · 1 ya estaba en el vault"],
  ["none was there", "es", { added: 5, already_present: 0 }, "✓ 5 entradas restauradas"],
  ["an answer that does not count them", "es", { added: 0 }, "✓ 0 entradas restauradas"],
  ["everything was already there, in English", "en", { added: 0, already_present: 24 }, "The 24 entries were already in the vault"],
])("%s (%s)", async (_name, language, counts, headline) => {
  await changeLanguage(language);
  expect(restoreHeadline(i18n.t, counts)).toBe(headline);
  await changeLanguage("es");
});
