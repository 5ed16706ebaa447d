// The table of import files (tests/fixtures/imports/cases.json): for each file, the entries that
// must arrive, the records the result must report as left out and what those entries held that
// is not kept (custom fields, folders, favourites, groups), read as the import reads it
// (the vault's own reading for the formats the vault imports, the page's for the others). The
// vault's suite holds its own import to the same table.

import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { IMPORT_FORMATS, type LeftOut, type ParsedEntry, type Skipped } from ".";

type Case = { file: string; format: string; what: string; arrive: ParsedEntry[]; skipped: Skipped; leftOut?: LeftOut };
const fixture = (name: string) => join(__dirname, "../../../../tests/fixtures/imports", name);
const cases: Case[] = JSON.parse(readFileSync(fixture("cases.json"), "utf8"));

describe("import files: what arrives and what the result reports", () => {
  it.each(cases.map((c) => [c.file, c] as const))("%s", (_file, c) => {
    const format = IMPORT_FORMATS.find((f) => f.id === c.format)!;
    const read = (format.vaultReading ?? format.parse)(readFileSync(fixture(c.file), "utf8"));
    expect(read).toEqual({ ok: true, entries: c.arrive, skipped: c.skipped, leftOut: c.leftOut });
  });
});
