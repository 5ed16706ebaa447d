// One way of reaching the native side. Each window's page uses exactly one, chosen at start.

import type { Inbox } from "./inbox";

/** How a call would best travel; a transport that cannot honour it sends the call as any other. */
export type CallOptions = {
  /** The reply is large (the main list): fetch it as a response body together with the request. */
  asBody?: boolean;
};

export interface Transport {
  /** Sends one call; resolves with its value or rejects with the native error text unchanged. */
  call(cmd: string, args: Record<string, unknown>, options?: CallOptions): Promise<unknown>;
  /** Makes sure events and channel messages flow into the inbox (idempotent). */
  subscribe(): void;
}

export type TransportFactory = (inbox: Inbox) => Transport;
