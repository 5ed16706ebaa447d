// The page's door to the native side: `invoke` a command or a framework operation by name,
// `listen` to application events, open channels. Everything else in the front end builds on
// these three; no other module talks to a transport.

import { Inbox, type EventHandler } from "./inbox";
import { createHttpTransport } from "./http-transport";
import { readPageConfig, type PageConfig } from "./page-config";
import type { CallOptions, Transport } from "./transport";
import { createWebkitTransport } from "./webkit-transport";

export type { AppEvent, EventHandler } from "./inbox";
export type UnlistenFn = () => void;
export type { CallOptions } from "./transport";

type Link = { transport: Transport; inbox: Inbox; label: string };
let link: Link | null = null;

function transportFor(config: PageConfig, inbox: Inbox): Transport {
  if (config.transport === "webkit") {
    return createWebkitTransport(inbox, config.handler, window as unknown as Record<string, unknown>);
  }
  return createHttpTransport(inbox, { base: config.base, label: config.label, token: config.token });
}

function current(): Link {
  if (!link) {
    const inbox = new Inbox();
    const config = readPageConfig(window as never);
    link = { inbox, transport: transportFor(config, inbox), label: config.label };
  }
  return link;
}

/** Replaces the page's link to the native side (tests, or a page that wires its own). */
export function connect(transport: (inbox: Inbox) => Transport, label = "main"): Inbox {
  const inbox = new Inbox();
  link = { inbox, transport: transport(inbox), label };
  return inbox;
}

/** The label of the window this page runs in: "main" or "quickaccess". */
export function currentWindowLabel(): string {
  return current().label;
}

/** Calls one native command or framework operation with one argument object. The promise holds
 *  the JSON result (null for none) or rejects with the native error text, unchanged. */
export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}, options?: CallOptions): Promise<T> {
  return current().transport.call(cmd, args, options) as Promise<T>;
}

/** Listens to one application event. The native side is asked first, so a window without the
 *  grant gets a rejected promise and no events. Resolves to the function that stops listening. */
export async function listen<T = unknown>(event: string, handler: EventHandler<T>): Promise<UnlistenFn> {
  const { transport, inbox } = current();
  await transport.call("plugin:event|listen", { event });
  const remove = inbox.addEventHandler(event, handler as EventHandler);
  transport.subscribe();
  let active = true;
  return () => {
    if (!active) return;
    active = false;
    remove();
    transport.call("plugin:event|unlisten", { event }).catch(() => {});
  };
}

/** Opens a channel for an operation that reports progress; pass `id` in its arguments. */
export function openChannel(onMessage: (message: unknown) => void): { id: number; close: () => void } {
  const { transport, inbox } = current();
  transport.subscribe();
  return inbox.openChannel(onMessage);
}
