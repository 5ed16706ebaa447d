// The desktop web view: requests go out through the script-message handler `tolvarium` as one
// JSON text {id, cmd, args}; replies, events and channel messages come back through the global
// `window.__TOLVARIUM_IPC__.receive(envelope)`, which the native side calls with a JSON text
// (or an already-built object).

import { parseEnvelope, type Envelope } from "./envelope";
import type { Inbox } from "./inbox";
import type { Transport } from "./transport";

export const MESSAGE_HANDLER_NAME = "tolvarium";
export const RECEIVER_GLOBAL = "__TOLVARIUM_IPC__";

export interface MessageHandler {
  postMessage(message: string): unknown;
}

type Pending = { resolve: (value: unknown) => void; reject: (error: string) => void };

export function createWebkitTransport(
  inbox: Inbox,
  handler: MessageHandler,
  global: Record<string, unknown>,
): Transport {
  const pending = new Map<number, Pending>();
  let nextId = 1;

  const receive = (raw: unknown): void => {
    const envelope: Envelope | null = parseEnvelope(raw);
    if (!envelope) return;
    if ("id" in envelope) {
      const waiting = pending.get(envelope.id);
      if (!waiting) return;
      pending.delete(envelope.id);
      if (envelope.ok) waiting.resolve(envelope.value ?? null);
      else waiting.reject(envelope.error);
    } else if ("event" in envelope) {
      inbox.deliverEvent(envelope);
    } else {
      inbox.deliverChannel(envelope);
    }
  };
  global[RECEIVER_GLOBAL] = Object.freeze({ receive });

  return {
    call(cmd, args) {
      const id = nextId++;
      return new Promise((resolve, reject) => {
        pending.set(id, { resolve, reject });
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
