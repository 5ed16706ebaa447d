// The testhost: every call is POST /__ipc/<label> with {"cmd", "args"} and the header
// X-Testhost-Token; events and channel messages come from GET /__ipc/<label>/events as
// server-sent events. The stream is read with fetch (an EventSource cannot send the header).

import { errorText, parseEnvelope } from "./envelope";
import type { Inbox } from "./inbox";
import { readJsonBody } from "./reply-body";
import { SseParser, type SseMessage } from "./sse";
import type { Transport } from "./transport";

export const TOKEN_HEADER = "X-Testhost-Token";

export type HttpTransportOptions = {
  base: string;
  label: string;
  token: string;
  fetch?: typeof fetch;
  /** Waits before the event stream is opened again after it ended; injectable for tests. */
  reconnectDelay?: (attempt: number) => Promise<void>;
};

const defaultDelay = (attempt: number) =>
  new Promise<void>((resolve) => setTimeout(resolve, Math.min(5000, 250 * 2 ** Math.min(attempt, 5))));

/** Turns one stream message into an envelope: the data is either a whole envelope, or, for a
 *  named message ("event: tray-lock"), the payload of that event. */
export function envelopeFromSse(message: SseMessage) {
  const envelope = parseEnvelope(message.data);
  if (envelope && !("id" in envelope)) return envelope;
  if (message.type !== "message") {
    let payload: unknown = null;
    try {
      payload = message.data === "" ? null : JSON.parse(message.data);
    } catch {
      payload = message.data;
    }
    return { event: message.type, payload };
  }
  return null;
}

export function createHttpTransport(inbox: Inbox, options: HttpTransportOptions): Transport {
  const doFetch = options.fetch ?? fetch.bind(globalThis);
  const delay = options.reconnectDelay ?? defaultDelay;
  const root = options.base.replace(/\/+$/, "");
  const label = encodeURIComponent(options.label);
  const headers = { [TOKEN_HEADER]: options.token };
  let subscribed = false;

  const readEvents = async () => {
    for (let attempt = 0; ; attempt++) {
      try {
        const response = await doFetch(`${root}/__ipc/${label}/events`, {
          headers: { ...headers, Accept: "text/event-stream" },
          cache: "no-store",
        });
        if (response.ok && response.body) {
          attempt = 0;
          const parser = new SseParser((message) => {
            const envelope = envelopeFromSse(message);
            if (!envelope) return;
            if ("event" in envelope) inbox.deliverEvent(envelope);
            else if ("channel" in envelope) inbox.deliverChannel(envelope);
          });
          const reader = response.body.pipeThrough(new TextDecoderStream()).getReader();
          for (;;) {
            const { value, done } = await reader.read();
            if (done) break;
            parser.push(value);
          }
        }
      } catch {
        // The stream broke off; it is opened again below.
      }
      await delay(attempt);
    }
  };

  return {
    async call(cmd, args) {
      let response: Response;
      try {
        response = await doFetch(`${root}/__ipc/${label}`, {
          method: "POST",
          headers: { ...headers, "Content-Type": "application/json" },
          body: JSON.stringify({ cmd, args }),
        });
      } catch (err) {
        throw err instanceof Error ? err.message : String(err);
      }
      let body: unknown = null;
      try {
        body = await readJsonBody(response);
      } catch {
        body = null;
      }
      if (body && typeof body === "object" && "ok" in body) {
        const reply = body as { ok: unknown; value?: unknown; error?: unknown };
        if (reply.ok === true) return reply.value ?? null;
        throw errorText(reply.error);
      }
      throw `HTTP ${response.status}`;
    },
    subscribe() {
      if (subscribed) return;
      subscribed = true;
      void readEvents();
    },
  };
}
