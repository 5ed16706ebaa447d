// Generated files: each export is written by a small writer of the format (quoting, header order,
// letter case, line breaks, nesting and escaping as the exporting programs vary them) and must read
// back as exactly the records that were written. Arbitrary text, and valid files with random cuts
// and insertions, must always answer entries or one of the importer's problems, never throw.
// The number of runs is bounded so the suite stays quick; a failure prints its seed and path.

import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { parse1PasswordCsv, parseKeePassXml, parseLastPassCsv, type ImportParse, type ParsedEntry } from ".";
import { entry, UNTITLED } from "./importResult";

const RUNS = { numRuns: 150 };
const PROBLEMS = new Set(["empty", "notText", "unclosedQuote", "wrongHeader", "notJson", "notBitwarden", "notXml", "notKeePass"]);

// Texts with what a reader finds hard: delimiters, quotes, every line break, markup, non-ASCII.
const HARD_UNITS = ["a", "Z", "0", " ", "\t", ",", ";", '"', "'", "\n", "\r", "\r\n", "<", ">", "&", "]]>", "é", "€", "😀", "\u2028"];
const anyText = fc.string({ unit: fc.constantFrom(...HARD_UNITS), maxLength: 12 });
// CSV fields are read trimmed, so a value that round-trips through CSV is its own trim.
const csvValue = anyText.map((s) => s.trim());
const lineBreak = fc.constantFrom("\n", "\r\n", "\r");

function csvField(value: string, quoteAll: boolean): string {
  return quoteAll || value === "" || /[",\r\n]/.test(value) ? `"${value.replaceAll('"', '""')}"` : value;
}

type CsvStyle = { quoteAll: boolean; lineBreak: string; bom: boolean; trailingBreak: boolean };
const csvStyle: fc.Arbitrary<CsvStyle> = fc.record({ quoteAll: fc.boolean(), lineBreak, bom: fc.boolean(), trailingBreak: fc.boolean() });

function writeCsv(header: string[], rows: string[][], style: CsvStyle): string {
  const lines = [header, ...rows].map((record) => record.map((v) => csvField(v, style.quoteAll)).join(","));
  return (style.bom ? "\uFEFF" : "") + lines.join(style.lineBreak) + (style.trailingBreak ? style.lineBreak : "");
}

function entriesOf(result: ImportParse): ParsedEntry[] {
  if (!result.ok) throw new Error(`expected entries, got the problem ${result.problem}`);
  return result.entries;
}

function expectWellFormed(result: ImportParse) {
  if (!result.ok) {
    expect(PROBLEMS.has(result.problem), `unknown problem ${String(result.problem)}`).toBe(true);
    return;
  }
  for (const e of result.entries) {
    for (const value of Object.values(e)) expect(typeof value).toBe("string");
  }
}

describe("1Password CSV: generated exports read back as written", () => {
  // Each field has the column names an export may give it, the first preferred.
  const FIELDS = [
    { key: "title", names: ["title", "name"] },
    { key: "username", names: ["username", "email"] },
    { key: "password", names: ["password"] },
    { key: "url", names: ["url", "website"] },
    { key: "notes", names: ["notes"] },
  ] as const;
  type Field = (typeof FIELDS)[number]["key"];

  const column = fc.constantFrom(...FIELDS).chain((f) => fc.record({ key: fc.constant(f.key), name: fc.mixedCase(fc.constantFrom(...f.names)) }));
  const layout = fc
    .uniqueArray(column, { minLength: 1, maxLength: 5, selector: (c) => c.key })
    .chain((columns) => fc.record({ columns: fc.constant(columns), extra: fc.option(fc.constantFrom("Type", "OTPAuth", "Tags")) }));
  const file = layout.chain(({ columns, extra }) =>
    fc.record({
      columns: fc.constant(columns),
      extra: fc.constant(extra),
      rows: fc.array(fc.array(csvValue, { minLength: columns.length + 1, maxLength: columns.length + 1 }), { maxLength: 6 }),
      style: csvStyle,
    }),
  );

  it("every record with a title comes back with its fields; a file without a title column titles each Sin título", () => {
    fc.assert(
      fc.property(file, ({ columns, extra, rows, style }) => {
        const header = [...columns.map((c) => c.name), ...(extra ? [extra] : [])];
        const written = rows.map((row) => row.slice(0, header.length));
        const expected = written
          .map((row) => {
            const value = (key: Field) => {
              const at = columns.findIndex((c) => c.key === key);
              return at >= 0 ? row[at] : undefined;
            };
            return entry({
              title: value("title") ?? UNTITLED,
              username: value("username") ?? "",
              password: value("password") ?? "",
              url: value("url") ?? "",
              notes: value("notes") ?? "",
              category: "Importado 1Password",
            });
          })
          .filter((e) => e.title !== "");
        expect(entriesOf(parse1PasswordCsv(writeCsv(header, written, style)))).toEqual(expected);
      }),
      RUNS,
    );
  });
});

describe("LastPass CSV: generated exports read back as written", () => {
  const HEADER = ["url", "username", "password", "totp", "extra", "name", "grouping", "fav"];
  const record = fc.record({
    url: csvValue, username: csvValue, password: csvValue, totp: csvValue, extra: csvValue, name: csvValue, grouping: csvValue,
    fav: fc.constantFrom("0", "1"),
  });

  it("each field by its position, the folder as category, records without a name left out", () => {
    fc.assert(
      fc.property(fc.array(record, { maxLength: 6 }), csvStyle, (records, style) => {
        const rows = records.map((r) => HEADER.map((name) => r[name as keyof typeof r]));
        const expected = records
          .filter((r) => r.name !== "")
          .map((r) =>
            entry({
              title: r.name, username: r.username, password: r.password, url: r.url, notes: r.extra, totp_secret: r.totp,
              category: r.grouping !== "" ? r.grouping : "Importado LastPass",
            }),
          );
        expect(entriesOf(parseLastPassCsv(writeCsv(HEADER, rows, style)))).toEqual(expected);
      }),
      RUNS,
    );
  });
});

describe("KeePass XML: generated exports read back as written", () => {
  const escapeXml = (s: string) =>
    s.replaceAll("&", "&amp;").replaceAll("<", "&lt;").replaceAll(">", "&gt;").replaceAll("\r", "&#13;");

  const kpEntry = fc.record({
    Title: anyText, UserName: anyText, Password: anyText, URL: anyText, Notes: anyText,
    // Where in the group tree the entry stands, and the old versions kept under its History.
    depth: fc.nat(3),
    history: fc.array(anyText, { maxLength: 2 }),
    order: fc.shuffledSubarray(["Title", "UserName", "Password", "URL", "Notes", "Extra"], { minLength: 6, maxLength: 6 }),
  });
  type KpEntry = typeof kpEntry extends fc.Arbitrary<infer T> ? T : never;

  const stringElement = (key: string, value: string) =>
    `<String><Key>${key}</Key><Value${key === "Password" ? ' ProtectInMemory="True"' : ""}>${escapeXml(value)}</Value></String>`;

  function writeEntry(e: KpEntry): string {
    const values: Record<string, string> = { ...e, Extra: "custom field" } as unknown as Record<string, string>;
    const strings = e.order.map((key) => stringElement(key, values[key])).join("");
    const history = e.history.map((title) => `<Entry>${stringElement("Title", title)}${stringElement("UserName", "old")}</Entry>`).join("");
    return `<Entry><UUID>AAAAAAAAAAAAAAAAAAAAAA==</UUID>${strings}${history ? `<History>${history}</History>` : ""}</Entry>`;
  }

  function writeFile(entries: KpEntry[]): string {
    const body = entries
      .map((e) => "<Group><Name>g</Name>".repeat(e.depth) + writeEntry(e) + "</Group>".repeat(e.depth))
      .join("\n");
    return `<?xml version="1.0" encoding="utf-8" standalone="yes"?>\n<KeePassFile><Meta><Generator>x</Generator></Meta><Root><Group><Name>Root</Name>${body}</Group></Root></KeePassFile>`;
  }

  it("every current entry with a title in document order, texts exact (spaces, line breaks, markup), no history", () => {
    fc.assert(
      fc.property(fc.array(kpEntry, { maxLength: 5 }), (entries) => {
        const expected = entries
          .filter((e) => e.Title !== "")
          .map((e) =>
            entry({ title: e.Title, username: e.UserName, password: e.Password, url: e.URL, notes: e.Notes, category: "Importado KeePass" }),
          );
        expect(entriesOf(parseKeePassXml(writeFile(entries)))).toEqual(expected);
      }),
      { numRuns: 100 },
    );
  });
});

describe("any text answers entries or the importer's own problem, never an exception", () => {
  const csvUnits = ["url", "title", "name", "username", "password", "notes", ",", '"', '""', "\n", "\r", " ", "a", "\uFEFF", "\u0000", "é"];
  const xmlUnits = [
    "<KeePassFile>", "</KeePassFile>", "<Root>", "<Group>", "</Group>", "<Entry>", "</Entry>", "<History>", "</History>",
    "<String>", "</String>", "<Key>Title</Key>", "<Key>", "</Key>", "<Value>", "</Value>", "<Value/>", "<?xml version=\"1.0\"?>",
    "<!DOCTYPE KeePassFile>", "<![CDATA[", "]]>", "<!--", "-->", "&amp;", "&#13;", "&bogus;", "&", "<", ">", "\"", "x", " ", "\n", "\u0000",
  ];
  const cases = [
    // The XML parser of the test environment takes far longer per text than the CSV readers.
    { name: "1Password", parse: parse1PasswordCsv, units: csvUnits, numRuns: 300 },
    { name: "LastPass", parse: parseLastPassCsv, units: csvUnits, numRuns: 300 },
    { name: "KeePass", parse: parseKeePassXml, units: xmlUnits, numRuns: 100 },
  ];

  it.each(cases)("$name: pieces of its format in any order", ({ parse, units, numRuns }) => {
    fc.assert(
      fc.property(fc.string({ unit: fc.constantFrom(...units), maxLength: 60 }), (text) => expectWellFormed(parse(text))),
      { numRuns },
    );
  });

  it.each(cases)("$name: any Unicode text", ({ parse, numRuns }) => {
    fc.assert(
      fc.property(fc.string({ unit: "binary", maxLength: 80 }), (text) => expectWellFormed(parse(text))),
      { numRuns },
    );
  });
});
