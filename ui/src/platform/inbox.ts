// Hands incoming events and channel messages to the page's registered handlers. Replies are
// matched by the transports themselves, since each transport numbers its own requests.

import type { ChannelEnvelope, EventEnvelope } from "./envelope";

export type AppEvent<T = unknown> = { event: string; payload: T };
export type EventHandler<T = unknown> = (event: AppEvent<T>) => void;

export class Inbox {
  private readonly eventHandlers = new Map<string, Set<EventHandler>>();
  private readonly channelHandlers = new Map<number, (message: unknown) => void>();
  private nextChannelId = 1;

  /** Adds a handler for one event name; the returned function removes exactly that handler. */
  addEventHandler(event: string, handler: EventHandler): () => void {
    let set = this.eventHandlers.get(event);
    if (!set) {
      set = new Set();
      this.eventHandlers.set(event, set);
    }
    // A wrapper keeps two registrations of the same function apart.
    const entry: EventHandler = (e) => handler(e);
    set.add(entry);
    return () => {
      set.delete(entry);
      if (set.size === 0) this.eventHandlers.delete(event);
    };
  }

  /** Opens a channel: a fresh id whose messages go to `onMessage` until closed. */
  openChannel(onMessage: (message: unknown) => void): { id: number; close: () => void } {
    const id = this.nextChannelId++;
    this.channelHandlers.set(id, onMessage);
    return { id, close: () => this.channelHandlers.delete(id) };
  }

  deliverEvent(envelope: EventEnvelope): void {
    const set = this.eventHandlers.get(envelope.event);
    if (!set) return;
    for (const handler of [...set]) {
      try {
        handler({ event: envelope.event, payload: envelope.payload ?? null });
      } catch (err) {
        // One failing handler must not keep the event from the others.
        console.error(err);
      }
    }
  }

  deliverChannel(envelope: ChannelEnvelope): void {
    const handler = this.channelHandlers.get(envelope.channel);
    if (!handler) return;
    try {
      handler(envelope.message ?? null);
    } catch (err) {
      console.error(err);
    }
  }
}
