import { describe, expect, it } from "vitest";
import { readCsvRecords } from "./csvRecords";

describe("readCsvRecords", () => {
  it.each([
    ["plain fields, LF", "a,b\nc,d\n", [["a", "b"], ["c", "d"]]],
    ["CR LF and a lone CR end records", "a,b\r\nc,d\re,f", [["a", "b"], ["c", "d"], ["e", "f"]]],
    ["a quoted field holds commas", '"x, y",z', [["x, y", "z"]]],
    ["a quoted field holds line breaks of both kinds", '"line 1\nline 2\r\nline 3",z', [["line 1\nline 2\r\nline 3", "z"]]],
    ["doubled quotes give one quote", '"say ""hi""",""""', [['say "hi"', '"']]],
    ["an empty quoted field is empty", '"",b', [["", "b"]]],
    ["a quote inside a field opens a stretch that joins both sides", 'ab"c,d"ef,g', [["abc,def", "g"]]],
    ["unquoted fields are trimmed, quoted spaces kept", '  a  , " b " ,c" d "', [["a", " b ", 'c d ']]],
    ["blank records are left out", "a\n\n   \nb\n", [["a"], ["b"]]],
    ["a missing final line break changes nothing", "a,b", [["a", "b"]]],
    ["trailing comma gives an empty last field", "a,", [["a", ""]]],
  ])("%s", (_what, text, records) => {
    expect(readCsvRecords(text)).toEqual({ ok: true, records });
  });

  it("a quote that never closes is a problem, not a swallowed file", () => {
    expect(readCsvRecords('title,notes\nA,"open\nB,x\n')).toEqual({ ok: false, problem: "unclosedQuote" });
  });

  it("reads back what the program's export writes for awkward fields", () => {
    // The export quotes fields with commas, quotes or line breaks and doubles inner quotes.
    const escape = (f: string) => (/[",\n\r]/.test(f) ? `"${f.replace(/"/g, '""')}"` : f);
    const fields = ["a,b", 'he said "no"', "first\nsecond\r\nthird", "plain", ""];
    expect(readCsvRecords(`${fields.map(escape).join(",")}\n`)).toEqual({ ok: true, records: [fields] });
  });
});
