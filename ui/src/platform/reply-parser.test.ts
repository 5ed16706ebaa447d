import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { ReplyParser } from "./reply-parser";

/** The parser's answer for `text` handed over in the pieces that `cuts` (offsets) make. */
function parseInPieces(text: string, cuts: number[]) {
  const parser = new ReplyParser();
  const bounds = [0, ...[...cuts].sort((a, b) => a - b), text.length];
  for (let i = 1; i < bounds.length; i++) parser.push(text.slice(bounds[i - 1], bounds[i]));
  return { value: parser.finish(), parsedEarly: parser.elementsParsed };
}

// Texts that look like the place between two elements, and elements that hold lists of objects.
const TRICKY = [
  { id: 1, title: "ends like a boundary },{", notes: 'quotes "},{"id":2} inside' },
  { id: 2, custom_fields: '[{"key":"a","value":"b"},{"key":"c","value":"d"}]', tags: "" },
  { id: 3, nested: [{ a: 1 }, { b: "},{" }], more: { c: [] } },
  { id: 4, title: "Librería Ñandú 🔑", escaped: "back\\slash \\\"},{\"" },
];

describe("parsing a reply while it arrives", () => {
  it("answers what parsing the whole text answers, wherever the pieces are cut", () => {
    const text = JSON.stringify({ ok: true, value: TRICKY });
    for (let a = 0; a <= text.length; a++) {
      for (const b of [a, Math.min(text.length, a + 7), Math.min(text.length, a + 40)]) {
        expect(parseInPieces(text, [a, b]).value).toStrictEqual(JSON.parse(text));
      }
    }
  });

  it("answers what parsing the whole text answers for any list of records, in any pieces", () => {
    const piece = fc.constantFrom("},{", '"', "\\", "{", "}", "[", "]", ",", ":", "a", "ñ", "🔑");
    const text = fc.array(piece, { maxLength: 12 }).map((p) => p.join(""));
    const record = fc.record({ id: fc.integer(), title: text, notes: text, list: fc.array(fc.record({ key: text }), { maxLength: 2 }) });
    fc.assert(
      fc.property(fc.array(record, { maxLength: 8 }), fc.array(fc.nat(), { maxLength: 4 }), (records, offsets) => {
        const body = JSON.stringify({ ok: true, value: records });
        const cuts = offsets.map((o) => o % (body.length + 1));
        expect(parseInPieces(body, cuts).value).toStrictEqual(JSON.parse(body));
      }),
      { numRuns: 300 },
    );
  });

  it("parses the elements of a list reply before the text has ended", () => {
    const records = Array.from({ length: 100 }, (_, id) => ({ id, title: `Entry ${id}`, notes: "},{" }));
    const text = JSON.stringify({ ok: true, value: records });
    const half = text.indexOf('{"id":50,');
    const { value, parsedEarly } = parseInPieces(text, [half]);
    expect(value).toStrictEqual({ ok: true, value: records });
    expect(parsedEarly).toBeGreaterThanOrEqual(49);
  });

  it.each([
    ["an empty list", '{"ok":true,"value":[]}', { ok: true, value: [] }],
    ["a reply that is no list", '{"ok":true,"value":{"a":[{"b":1},{"c":2}]}}', { ok: true, value: { a: [{ b: 1 }, { c: 2 }] } }],
    ["a refusal", '{"ok":false,"error":"bloqueado"}', { ok: false, error: "bloqueado" }],
    ["a text shorter than a list reply's start", "[1]", [1]],
    ["a list cut off before its end", '{"ok":true,"value":[{"id":1},{"id":2},{"id"', null],
    ["a list with something broken after a whole element", '{"ok":true,"value":[{"id":1},{"id":2},{"id":3} x]}', null],
    ["an empty text", "", null],
  ])("answers %s as parsing it whole does", (_name, text, expected) => {
    for (let cut = 0; cut <= text.length; cut++) expect(parseInPieces(text, [cut]).value).toStrictEqual(expected);
  });
});
