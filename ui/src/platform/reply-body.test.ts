import { describe, expect, it } from "vitest";
import { readJsonBody } from "./reply-body";

const REPLY = { ok: true, value: [{ id: 1, title: "Librería Ñandú", notes: 'dice "},{" y 🔑' }, { id: 2, title: "Café" }] };
const BYTES = new TextEncoder().encode(JSON.stringify(REPLY));

/** A body that hands out `bytes` cut at `cuts` and then, unless `close`, never ends. */
function body(bytes: Uint8Array, cuts: number[], close: boolean) {
  const bounds = [0, ...cuts, bytes.length];
  return new ReadableStream<Uint8Array>({
    start(controller) {
      for (let i = 1; i < bounds.length; i++) controller.enqueue(bytes.slice(bounds[i - 1], bounds[i]));
      if (close) controller.close();
    },
  });
}

// Cuts through "í" (two bytes) and "🔑" (four bytes), so a piece ends inside a character.
const insideCharacters = [BYTES.indexOf(0xc3) + 1, BYTES.indexOf(0xf0) + 2];

describe("reading a reply's JSON body", () => {
  it("parses a body once its announced length is in, without waiting for its end", async () => {
    const response = new Response(body(BYTES, insideCharacters, false), { headers: { "Content-Length": String(BYTES.length) } });
    await expect(readJsonBody(response)).resolves.toStrictEqual(REPLY);
  });

  it.each([
    ["without a length", {}],
    ["compressed, where the length is not that of what is read", { "Content-Encoding": "gzip", "Content-Length": "10" }],
    ["with a length that is not a number", { "Content-Length": "12abc" }],
  ])("reads a body %s to its end", async (_name, headers) => {
    const response = new Response(body(BYTES, insideCharacters, true), { headers });
    await expect(readJsonBody(response)).resolves.toStrictEqual(REPLY);
  });

  it.each([
    ["text that is not JSON", "forbidden"],
    ["an empty body", ""],
  ])("answers null for %s", async (_name, text) => {
    const bytes = new TextEncoder().encode(text);
    const response = new Response(body(bytes, [], true), { headers: { "Content-Length": String(bytes.length) } });
    await expect(readJsonBody(response)).resolves.toBeNull();
  });
});
