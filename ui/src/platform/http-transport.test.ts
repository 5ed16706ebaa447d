import { describe, expect, it, vi } from "vitest";
import { createHttpTransport, TOKEN_HEADER } from "./http-transport";
import { Inbox } from "./inbox";

type Request = { url: string; method: string; headers: Record<string, string>; body: unknown };

function jsonResponse(status: number, body: unknown): Response {
  return new Response(typeof body === "string" ? body : JSON.stringify(body), {
    status,
    headers: { "Content-Type": "application/json" },
  });
}

function fakeFetch(reply: (r: Request) => Response | Promise<Response>) {
  const requests: Request[] = [];
  const fn = async (url: string, init: RequestInit = {}) => {
    const r = {
      url,
      method: init.method ?? "GET",
      headers: init.headers as Record<string, string>,
      body: init.body ? JSON.parse(init.body as string) : null,
    };
    requests.push(r);
    return reply(r);
  };
  return { requests, fetch: fn as unknown as typeof fetch };
}

const options = (f: typeof fetch) => ({ base: "http://127.0.0.1:5000/", label: "main", token: "tok123", fetch: f });

describe("testhost transport calls", () => {
  it("posts the command with the token to its window's route", async () => {
    const fake = fakeFetch(() => jsonResponse(200, { ok: true, value: false }));
    const t = createHttpTransport(new Inbox(), { ...options(fake.fetch), label: "quickaccess" });
    await expect(t.call("vault_is_initialized", {})).resolves.toBe(false);
    expect(fake.requests).toStrictEqual([
      {
        url: "http://127.0.0.1:5000/__ipc/quickaccess",
        method: "POST",
        headers: { [TOKEN_HEADER]: "tok123", "Content-Type": "application/json" },
        body: { cmd: "vault_is_initialized", args: {} },
      },
    ]);
  });

  it.each([
    ["a successful reply without value is null", jsonResponse(200, { ok: true }), { value: null }],
    ["a refusal carries the native text", jsonResponse(200, { ok: false, error: "El vault está bloqueado" }), { error: "El vault está bloqueado" }],
    ["an argument error arriving with a failure status", jsonResponse(400, { ok: false, error: "invalid args `id` for command `get_password`: missing field" }),
      { error: "invalid args `id` for command `get_password`: missing field" }],
    ["a missing token", new Response("forbidden", { status: 403 }), { error: "HTTP 403" }],
    ["a body that is not a reply", jsonResponse(200, { value: 1 }), { error: "HTTP 200" }],
  ])("%s", async (_name, response, expected) => {
    const t = createHttpTransport(new Inbox(), options(fakeFetch(() => response).fetch));
    const result = t.call("x", {});
    if ("value" in expected) await expect(result).resolves.toBe(expected.value);
    else await expect(result).rejects.toBe(expected.error);
  });

  it("a network failure rejects with its message", async () => {
    const t = createHttpTransport(new Inbox(), options((async () => { throw new TypeError("Failed to fetch"); }) as never));
    await expect(t.call("x", {})).rejects.toBe("Failed to fetch");
  });
});

describe("testhost transport events", () => {
  function controlledStream() {
    let controller!: ReadableStreamDefaultController<Uint8Array>;
    const stream = new ReadableStream<Uint8Array>({ start: (c) => void (controller = c) });
    const enc = new TextEncoder();
    return { stream, push: (s: string) => controller.enqueue(enc.encode(s)), end: () => controller.close() };
  }

  it("reads the event stream once, with the token, and delivers events and channel messages", async () => {
    const s = controlledStream();
    const fake = fakeFetch(() => new Response(s.stream, { status: 200 }));
    const inbox = new Inbox();
    const onLock = vi.fn();
    const onChannel = vi.fn();
    inbox.addEventHandler("tray-lock", onLock);
    const channel = inbox.openChannel(onChannel);
    const t = createHttpTransport(inbox, { ...options(fake.fetch), reconnectDelay: () => new Promise(() => {}) });
    t.subscribe();
    t.subscribe();
    s.push('data: {"event":"tray-lock","payload":null}\n\n');
    s.push(`data: {"channel":${channel.id},"message":{"event":"Finished"}}\n\nevent: tray-lock\ndata: null\n\n`);
    await vi.waitFor(() => expect(onLock).toHaveBeenCalledTimes(2), { timeout: 20000 });
    expect(onChannel).toHaveBeenCalledExactlyOnceWith({ event: "Finished" });
    expect(fake.requests).toHaveLength(1);
    expect(fake.requests[0].url).toBe("http://127.0.0.1:5000/__ipc/main/events");
    expect(fake.requests[0].headers[TOKEN_HEADER]).toBe("tok123");
  });

  it("opens the stream again after it ends, once the delay has passed", async () => {
    const streams = [controlledStream(), controlledStream()];
    let opened = 0;
    const fake = fakeFetch(() => new Response(streams[opened++].stream, { status: 200 }));
    let release!: () => void;
    const delays: number[] = [];
    const inbox = new Inbox();
    const onEvent = vi.fn();
    inbox.addEventHandler("cloud-session-expired", onEvent);
    const t = createHttpTransport(inbox, {
      ...options(fake.fetch),
      reconnectDelay: (attempt) => {
        delays.push(attempt);
        return delays.length === 1 ? new Promise<void>((r) => (release = r)) : new Promise(() => {});
      },
    });
    t.subscribe();
    streams[0].end();
    await vi.waitFor(() => expect(delays).toEqual([0]), { timeout: 20000 });
    expect(fake.requests).toHaveLength(1);
    release();
    await vi.waitFor(() => expect(fake.requests).toHaveLength(2), { timeout: 20000 });
    streams[1].push('data: {"event":"cloud-session-expired","payload":null}\n\n');
    await vi.waitFor(() => expect(onEvent).toHaveBeenCalledOnce(), { timeout: 20000 });
  });
});
