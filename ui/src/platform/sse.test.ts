import { describe, expect, it } from "vitest";
import { envelopeFromSse } from "./http-transport";
import { SseParser, type SseMessage } from "./sse";

function parse(chunks: string[]): SseMessage[] {
  const out: SseMessage[] = [];
  const parser = new SseParser((m) => out.push(m));
  for (const c of chunks) parser.push(c);
  return out;
}

describe("server-sent event reading", () => {
  it.each([
    ["one message", ["data: {\"a\":1}\n\n"], [{ type: "message", data: '{"a":1}' }]],
    ["split across chunks anywhere", ["da", "ta: x", "y\n", "\n"], [{ type: "message", data: "xy" }]],
    ["named event", ["event: tray-lock\ndata: null\n\n"], [{ type: "tray-lock", data: "null" }]],
    ["multi-line data joined with newlines", ["data: a\ndata: b\n\n"], [{ type: "message", data: "a\nb" }]],
    ["CRLF line ends, split between CR and LF", ["data: q\r", "\n\r\n"], [{ type: "message", data: "q" }]],
    ["comments and keep-alives are skipped", [": ping\n\n", "data: z\n\n"], [{ type: "message", data: "z" }]],
    ["no space after the colon", ["data:raw\n\n"], [{ type: "message", data: "raw" }]],
    ["an unfinished message waits", ["data: partial\n"], []],
    ["the event name does not leak into the next message", ["event: e\ndata: 1\n\ndata: 2\n\n"],
      [{ type: "e", data: "1" }, { type: "message", data: "2" }]],
  ])("%s", (_name, chunks, expected) => {
    expect(parse(chunks)).toStrictEqual(expected);
  });
});

describe("stream messages as envelopes", () => {
  it.each([
    ["a whole event envelope", { type: "message", data: '{"event":"tray-lock","payload":null}' }, { event: "tray-lock", payload: null }],
    ["a channel envelope", { type: "message", data: '{"channel":3,"message":{"event":"Finished"}}' }, { channel: 3, message: { event: "Finished" } }],
    ["a named message carries its payload", { type: "cloud-session-expired", data: '{"x":1}' }, { event: "cloud-session-expired", payload: { x: 1 } }],
    ["a named message with empty data", { type: "tray-lock", data: "" }, { event: "tray-lock", payload: null }],
    ["a named message with plain text", { type: "note", data: "hello" }, { event: "note", payload: "hello" }],
    ["an unnamed message that is no envelope", { type: "message", data: '{"x":1}' }, null],
    ["a reply envelope never arrives as an event", { type: "message", data: '{"id":1,"ok":true}' }, null],
  ])("%s", (_name, message, expected) => {
    expect(envelopeFromSse(message)).toStrictEqual(expected);
  });
});
