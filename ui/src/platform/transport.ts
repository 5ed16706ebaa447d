// One way of reaching the native side. Each window's page uses exactly one, chosen at start.

import type { Inbox } from "./inbox";

export interface Transport {
  /** Sends one call; resolves with its value or rejects with the native error text unchanged. */
  call(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  /** Makes sure events and channel messages flow into the inbox (idempotent). */
  subscribe(): void;
}

export type TransportFactory = (inbox: Inbox) => Transport;
