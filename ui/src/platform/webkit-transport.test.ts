import { beforeEach, describe, expect, it, vi } from "vitest";
import { Inbox } from "./inbox";
import { createWebkitTransport, FETCHED_CALL_PATH, RECEIVER_GLOBAL, REPLY_BODY_PATH } from "./webkit-transport";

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

describe("large replies fetched as a body", () => {
  type Fetch = { path: string; init?: RequestInit; answer: (response: Response) => void; fail: (error: Error) => void };
  let fetches: Fetch[];
  let fetching: ReturnType<typeof createWebkitTransport>;

  beforeEach(() => {
    fetches = [];
    fetching = createWebkitTransport(inbox, { postMessage: (text: string) => void posted.push(JSON.parse(text)) }, global, (path, init) =>
      new Promise<Response>((answer, fail) => fetches.push({ path, init, answer, fail })),
    );
  });

  const body = (text: string, status = 200) => new Response(text, { status, headers: { "Content-Type": "application/json" } });

  it("reads the reply from the named body, lists and refusals alike", async () => {
    const list = fetching.call("get_entries", {});
    const refused = fetching.call("get_entries", {});
    receive('{"id":1,"body":"a1b2"}');
    receive({ id: 2, body: "c3" });
    expect(fetches.map((f) => f.path)).toStrictEqual([REPLY_BODY_PATH + "a1b2", REPLY_BODY_PATH + "c3"]);
    const rows = Array.from({ length: 3000 }, (_, i) => ({ id: i, title: `Entrada ñ ${i}`, tags: "a,\"b\"" }));
    fetches[0].answer(body(JSON.stringify({ ok: true, value: rows })));
    fetches[1].answer(body('{"ok":false,"error":"El vault está bloqueado"}'));
    await expect(list).resolves.toStrictEqual(rows);
    await expect(refused).rejects.toBe("El vault está bloqueado");
  });

  it("keeps the order in which replies and events were sent while a body is on its way", async () => {
    const order: string[] = [];
    inbox.addEventHandler("tray-lock", () => order.push("event"));
    const big = fetching.call("get_entries", {});
    const small = fetching.call("vault_is_locked", {});
    void big.then(() => order.push("big"));
    void small.then(() => order.push("small"));
    receive('{"id":1,"body":"n1"}');
    receive('{"id":2,"ok":true,"value":false}');
    receive('{"event":"tray-lock","payload":null}');
    await new Promise((r) => setTimeout(r, 10));
    expect(order).toStrictEqual([]);
    fetches[0].answer(body('{"ok":true,"value":[1]}'));
    await Promise.all([big, small]);
    await new Promise((r) => setTimeout(r, 0));
    expect(order).toStrictEqual(["big", "small", "event"]);
    // With nothing on its way, delivery is immediate again.
    const after = fetching.call("vault_is_locked", {});
    receive('{"id":3,"ok":true,"value":true}');
    await expect(after).resolves.toBe(true);
  });

  it.each([
    ["a failed fetch", (f: Fetch) => f.fail(new Error("Load failed")), "Load failed"],
    ["a missing body", (f: Fetch) => f.answer(body("no such reply", 404)), "HTTP 404"],
    ["a body that is not a reply", (f: Fetch) => f.answer(body('{"value":1}')), "unreadable reply"],
  ] as const)("%s rejects only its own call", async (_name, end, text) => {
    const lost = fetching.call("get_entries", {});
    const next = fetching.call("vault_is_locked", {});
    receive('{"id":1,"body":"gone"}');
    receive('{"id":2,"ok":true,"value":true}');
    end(fetches[0]);
    await expect(lost).rejects.toBe(text);
    await expect(next).resolves.toBe(true);
  });

  describe("a call asked as a body", () => {
    it("is fetched with its request instead of posted, and its body is its reply", async () => {
      const list = fetching.call("get_entries", { category: null, search: "", columns: true }, { asBody: true });
      expect(posted).toStrictEqual([]);
      expect(fetches).toHaveLength(1);
      expect(fetches[0].path).toBe(FETCHED_CALL_PATH);
      expect(fetches[0].init?.method).toBe("POST");
      expect(JSON.parse(String(fetches[0].init?.body))).toStrictEqual({
        id: 1, cmd: "get_entries", args: { category: null, search: "", columns: true },
      });
      fetches[0].answer(body('{"ok":true,"value":{"columns":{"id":[1,2]}}}'));
      await expect(list).resolves.toStrictEqual({ columns: { id: [1, 2] } });
      // Posted calls keep their own ids after it.
      void fetching.call("vault_lock", {});
      expect(posted).toStrictEqual([{ id: 2, cmd: "vault_lock", args: {} }]);
    });

    it("goes out through the page's own fetch as a POST when no fetch is given", async () => {
      const pageFetch = vi.fn(async (_path: string, _init?: RequestInit) => body('{"ok":true,"value":[]}'));
      vi.stubGlobal("fetch", pageFetch);
      try {
        const own = createWebkitTransport(inbox, { postMessage: () => {} }, {});
        await expect(own.call("get_entries", { search: "" }, { asBody: true })).resolves.toStrictEqual([]);
        expect(pageFetch).toHaveBeenCalledOnce();
        expect(pageFetch.mock.calls[0][0]).toBe(FETCHED_CALL_PATH);
        expect(pageFetch.mock.calls[0][1]).toMatchObject({ method: "POST", body: '{"id":1,"cmd":"get_entries","args":{"search":""}}' });
      } finally {
        vi.unstubAllGlobals();
      }
    });

    it.each([
      ["the native error", (f: Fetch) => f.answer(body('{"ok":false,"error":"El vault está bloqueado"}')), "El vault está bloqueado"],
      ["a refused request", (f: Fetch) => f.answer(body("refused", 403)), "HTTP 403"],
      ["a failed fetch", (f: Fetch) => f.fail(new Error("Load failed")), "Load failed"],
      ["a body that is not a reply", (f: Fetch) => f.answer(body("[1]")), "unreadable reply"],
    ] as const)("rejects with %s", async (_name, end, text) => {
      const list = fetching.call("get_entries", {}, { asBody: true });
      end(fetches[0]);
      await expect(list).rejects.toBe(text);
    });

    it("answering while a notice's body is still on its way is delivered after that reply", async () => {
      const order: string[] = [];
      const noticed = fetching.call("export_entries_csv", {});
      const asBody = fetching.call("get_entries", {}, { asBody: true });
      void noticed.then(() => order.push("noticed"));
      void asBody.then(() => order.push("as body"));
      receive('{"id":1,"body":"n1"}');
      fetches[0].answer(body('{"ok":true,"value":[2]}'));
      await new Promise((r) => setTimeout(r, 10));
      expect(order).toStrictEqual([]);
      fetches[1].answer(body('{"ok":true,"value":"csv"}'));
      await Promise.all([noticed, asBody]);
      expect(order).toStrictEqual(["noticed", "as body"]);
    });
  });
});
