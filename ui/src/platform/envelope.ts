// What the native side sends to a page: a reply to one request, an application event, or one
// message on a channel the page opened (for example the progress of an update download).

export type ReplyEnvelope =
  | { id: number; ok: true; value?: unknown }
  | { id: number; ok: false; error: string };
export type EventEnvelope = { event: string; payload?: unknown };
export type ChannelEnvelope = { channel: number; message?: unknown };
export type Envelope = ReplyEnvelope | EventEnvelope | ChannelEnvelope;

/** Reads one envelope from a JSON text or an object; null when it is neither of the three kinds. */
export function parseEnvelope(raw: unknown): Envelope | null {
  let value = raw;
  if (typeof raw === "string") {
    try {
      value = JSON.parse(raw);
    } catch {
      return null;
    }
  }
  if (value === null || typeof value !== "object") return null;
  const v = value as Record<string, unknown>;
  if (typeof v.id === "number" && typeof v.ok === "boolean") {
    return v.ok
      ? { id: v.id, ok: true, value: v.value }
      : { id: v.id, ok: false, error: errorText(v.error) };
  }
  if (typeof v.event === "string") return { event: v.event, payload: v.payload ?? null };
  if (typeof v.channel === "number") return { channel: v.channel, message: v.message ?? null };
  return null;
}

/** The text a rejected call carries: the native error as it came, never wrapped. */
export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error === undefined || error === null) return "";
  try {
    return JSON.stringify(error);
  } catch {
    return String(error);
  }
}
