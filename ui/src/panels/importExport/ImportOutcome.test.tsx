import { cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { changeLanguage, initI18n } from "../../shortcuts";
import { ImportOutcome, type Outcome } from "./ImportOutcome";

afterEach(cleanup);

const leftOutLine = (outcome: Outcome) =>
  render(<ImportOutcome outcome={outcome} onDismiss={() => {}} />).container.querySelector("[data-result-left-out]")?.textContent ?? null;

describe("what an import says it did not keep", () => {
  const cases: { lang: "es" | "en"; outcome: Outcome; says: string | null }[] = [
    { lang: "es", outcome: { headline: "", skipped: {}, leftOut: { customFields: 2, folders: 1, favorites: 1 } },
      says: "2 campos personalizados, 1 carpeta y 1 favorito no se importan." },
    { lang: "en", outcome: { headline: "", skipped: {}, leftOut: { customFields: 2, folders: 1, favorites: 1 } },
      says: "2 custom fields, 1 folder, and 1 favourite are not imported." },
    { lang: "es", outcome: { headline: "", skipped: {}, leftOut: { groups: 1 } }, says: "1 grupo no se importa." },
    { lang: "en", outcome: { headline: "", skipped: {}, leftOut: { groups: 2, extraUrls: 0 } }, says: "2 groups are not imported." },
    { lang: "es", outcome: { headline: "", skipped: {}, leftOut: {} }, says: null },
  ];
  it.each(cases)("$lang: $says", async ({ lang, outcome, says }) => {
    initI18n(lang);
    await changeLanguage(lang);
    expect(leftOutLine(outcome)).toBe(says);
  });

  it("counts records without any field among those left out", async () => {
    initI18n("en");
    await changeLanguage("en");
    const { container } = render(<ImportOutcome outcome={{ headline: "✓ 0 entries restored", skipped: { empty: 3 } }} onDismiss={() => {}} />);
    expect([...container.querySelectorAll("[data-result-skipped] > div, [data-skip]")].map((el) => el.textContent)).toEqual([
      "3 records of the file were not imported:",
      "3 records without any field",
    ]);
  });
});
