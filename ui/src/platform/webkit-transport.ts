// The desktop web view: requests go out through the script-message handler `tolvarium` as one
// JSON text {id, cmd, args}; replies, events and channel messages come back through the global
// `window.__TOLVARIUM_IPC__.receive(envelope)`, which the native side calls with a JSON text
// (or an already-built object).
//
// A large reply comes as a notice {id, body: NAME} instead: its text, {ok, value|error}, is a
// response body the page fetches from the program's scheme (REPLY_BODY_PATH + NAME) and hands
// whole to the engine's own JSON reader, which costs far less than the same megabytes passed as
// a script argument (and, with the script compilers off as shipped, less than parsing it in
// pieces from script while it streams in). Whatever arrives after such a notice waits until that reply is in, so replies and
// events are still delivered in the order the native side sent them. A body that cannot be
// fetched or read rejects its call with the failure's text.
//
// A call made with `asBody` (the main list) is fetched instead of posted: a POST of the same text
// to FETCHED_CALL_PATH, whose response body is its reply. The reply then streams in as soon as the
// native side has written it, without a notice and a second request between; it is delivered
// when it is in (after any fetched notice still waiting), not ordered with the events, as over
// the testhost's HTTP.

import { parseEnvelope, type Envelope } from "./envelope";
import type { Inbox } from "./inbox";
import type { CallOptions, Transport } from "./transport";

export const MESSAGE_HANDLER_NAME = "tolvarium";
export const RECEIVER_GLOBAL = "__TOLVARIUM_IPC__";
export const REPLY_BODY_PATH = "/__reply/";
export const FETCHED_CALL_PATH = "/__call";

export interface MessageHandler {
  postMessage(message: string): unknown;
}

export type FetchBody = (path: string, init?: RequestInit) => Promise<Response>;

type Pending = { resolve: (value: unknown) => void; reject: (error: string) => void };
type BodyNotice = { id: number; body: string };

function readValue(raw: unknown): unknown {
  if (typeof raw !== "string") return raw;
  try {
    return JSON.parse(raw);
  } catch {
    return null;
  }
}

function bodyNotice(value: unknown): BodyNotice | null {
  if (value === null || typeof value !== "object") return null;
  const v = value as Record<string, unknown>;
  return typeof v.id === "number" && typeof v.body === "string" && !("ok" in v) ? { id: v.id, body: v.body } : null;
}

/** The reply call `id` gets as the body `fetching` answers, as one envelope object; a failure
 *  becomes its call's error. */
async function fetchReply(id: number, fetching: () => Promise<Response>): Promise<unknown> {
  try {
    const response = await fetching();
    if (!response.ok) return { id, ok: false, error: `HTTP ${response.status}` };
    let reply: Record<string, unknown> | null;
    try {
      reply = (await response.json()) as Record<string, unknown> | null;
    } catch {
      reply = null;
    }
    if (reply === null || typeof reply !== "object" || typeof reply.ok !== "boolean") {
      return { id, ok: false, error: "unreadable reply" };
    }
    return { ...reply, id };
  } catch (err) {
    return { id, ok: false, error: err instanceof Error ? err.message : String(err) };
  }
}

export function createWebkitTransport(
  inbox: Inbox,
  handler: MessageHandler,
  global: Record<string, unknown>,
  fetchBody: FetchBody = (path, init) => fetch(path, init),
): Transport {
  const pending = new Map<number, Pending>();
  let nextId = 1;
  // Envelopes that must wait for a fetched reply before them, in arrival order.
  let backlog: Promise<void> = Promise.resolve();
  let waiting = 0;

  const deliver = (value: unknown): void => {
    const envelope: Envelope | null = parseEnvelope(value);
    if (!envelope) return;
    if ("id" in envelope) {
      const caller = pending.get(envelope.id);
      if (!caller) return;
      pending.delete(envelope.id);
      if (envelope.ok) caller.resolve(envelope.value ?? null);
      else caller.reject(envelope.error);
    } else if ("event" in envelope) {
      inbox.deliverEvent(envelope);
    } else {
      inbox.deliverChannel(envelope);
    }
  };

  const receive = (raw: unknown): void => {
    const value = readValue(raw);
    const notice = bodyNotice(value);
    if (notice === null && waiting === 0) return deliver(value);
    waiting++;
    // The fetch starts at once; only the delivery waits its turn.
    const arrived =
      notice === null ? Promise.resolve(value) : fetchReply(notice.id, () => fetchBody(REPLY_BODY_PATH + encodeURIComponent(notice.body)));
    backlog = backlog
      .then(() => arrived)
      .then((ready) => {
        waiting--;
        try {
          deliver(ready);
        } catch (err) {
          console.error(err);
        }
      });
  };
  global[RECEIVER_GLOBAL] = Object.freeze({ receive });

  /** A fetched call's reply: at once, or after the fetched notices still waiting. */
  const receiveFetched = (reply: unknown): void => {
    if (waiting === 0) return deliver(reply);
    waiting++;
    backlog = backlog.then(() => {
      waiting--;
      deliver(reply);
    });
  };

  return {
    call(cmd, args, options?: CallOptions) {
      const id = nextId++;
      return new Promise((resolve, reject) => {
        pending.set(id, { resolve, reject });
        if (options?.asBody) {
          const init = { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify({ id, cmd, args }) };
          void fetchReply(id, () => fetchBody(FETCHED_CALL_PATH, init)).then(receiveFetched);
          return;
        }
        try {
          handler.postMessage(JSON.stringify({ id, cmd, args }));
        } catch (err) {
          pending.delete(id);
          reject(err instanceof Error ? err.message : String(err));
        }
      });
    },
    subscribe() {
      // Events always arrive through the receiver; nothing to open.
    },
  };
}
