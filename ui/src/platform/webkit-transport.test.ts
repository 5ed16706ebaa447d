import { beforeEach, describe, expect, it, vi } from "vitest";
import { Inbox } from "./inbox";
import { createWebkitTransport, RECEIVER_GLOBAL } from "./webkit-transport";

let posted: Array<{ id: number; cmd: string; args: unknown }>;
let global: Record<string, unknown>;
let inbox: Inbox;
let transport: ReturnType<typeof createWebkitTransport>;
const receive = (m: unknown) => (global[RECEIVER_GLOBAL] as { receive: (m: unknown) => void }).receive(m);

beforeEach(() => {
  posted = [];
  global = {};
  inbox = new Inbox();
  transport = createWebkitTransport(inbox, { postMessage: (text: string) => void posted.push(JSON.parse(text)) }, global);
});

describe("desktop web view transport", () => {
  it("posts one JSON text with a fresh id per call", async () => {
    void transport.call("get_entries", { category: null, search: "" });
    void transport.call("vault_lock", {});
    expect(posted).toStrictEqual([
      { id: 1, cmd: "get_entries", args: { category: null, search: "" } },
      { id: 2, cmd: "vault_lock", args: {} },
    ]);
  });

  it("matches replies to their calls in any order, from text or object", async () => {
    const first = transport.call("a", {});
    const second = transport.call("b", {});
    receive(JSON.stringify({ id: 2, ok: false, error: "El vault está bloqueado" }));
    receive({ id: 1, ok: true, value: [1, 2] });
    await expect(first).resolves.toStrictEqual([1, 2]);
    await expect(second).rejects.toBe("El vault está bloqueado");
  });

  it("a reply without a value is null", async () => {
    const call = transport.call("vault_lock", {});
    receive('{"id":1,"ok":true}');
    await expect(call).resolves.toBeNull();
  });

  it("ignores unknown ids, repeated replies and garbage", async () => {
    const call = transport.call("a", {});
    receive("not json");
    receive({ id: 99, ok: true, value: "stray" });
    receive(42);
    receive({ id: 1, ok: true, value: "first" });
    receive({ id: 1, ok: true, value: "second" });
    await expect(call).resolves.toBe("first");
  });

  it("hands events and channel messages to the inbox", () => {
    const onEvent = vi.fn();
    const onChannel = vi.fn();
    inbox.addEventHandler("tray-lock", onEvent);
    const channel = inbox.openChannel(onChannel);
    receive('{"event":"tray-lock","payload":null}');
    receive({ event: "other", payload: 1 });
    receive({ channel: channel.id, message: { event: "Progress", data: { chunkLength: 10 } } });
    expect(onEvent).toHaveBeenCalledExactlyOnceWith({ event: "tray-lock", payload: null });
    expect(onChannel).toHaveBeenCalledExactlyOnceWith({ event: "Progress", data: { chunkLength: 10 } });
  });

  it("a handler that cannot post rejects the call", async () => {
    const failing = createWebkitTransport(inbox, { postMessage: () => { throw new Error("gone"); } }, {});
    await expect(failing.call("a", {})).rejects.toBe("gone");
  });

  it("an error that is not text is shown as its JSON", async () => {
    const call = transport.call("a", {});
    receive({ id: 1, ok: false, error: { code: 5 } });
    await expect(call).rejects.toBe('{"code":5}');
  });
});
