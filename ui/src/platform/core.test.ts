import { beforeEach, describe, expect, it, vi } from "vitest";
import { connect, currentWindowLabel, invoke, listen } from "./core";
import type { Inbox } from "./inbox";
import { checkForUpdate, hideWindow, message, pickFolder } from "./operations";
import { openUrl } from "./shell";

let calls: Array<[string, Record<string, unknown>]>;
let refuse: Set<string>;
let inbox: Inbox;
let subscribed: number;
let reply: (cmd: string, args: Record<string, unknown>) => unknown;

beforeEach(() => {
  calls = [];
  refuse = new Set();
  subscribed = 0;
  reply = () => null;
  inbox = connect(
    () => ({
      call: async (cmd, args) => {
        calls.push([cmd, args]);
        if (refuse.has(cmd)) throw `${cmd} not allowed on window quickaccess`;
        return reply(cmd, args);
      },
      subscribe: () => void subscribed++,
    }),
    "quickaccess",
  );
});

describe("invoke and listen", () => {
  it("invoke without arguments sends an empty object", async () => {
    await invoke("vault_is_locked");
    expect(calls).toStrictEqual([["vault_is_locked", {}]]);
  });

  it("listening asks the native side first, then delivers the event", async () => {
    const handler = vi.fn();
    await listen("tray-lock", handler);
    expect(calls).toStrictEqual([["plugin:event|listen", { event: "tray-lock" }]]);
    expect(subscribed).toBeGreaterThan(0);
    inbox.deliverEvent({ event: "tray-lock", payload: null });
    inbox.deliverEvent({ event: "cloud-session-expired", payload: null });
    expect(handler).toHaveBeenCalledExactlyOnceWith({ event: "tray-lock", payload: null });
  });

  it("a window without the grant gets a rejection and no events", async () => {
    refuse.add("plugin:event|listen");
    const handler = vi.fn();
    await expect(listen("tray-lock", handler)).rejects.toBe("plugin:event|listen not allowed on window quickaccess");
    inbox.deliverEvent({ event: "tray-lock", payload: null });
    expect(handler).not.toHaveBeenCalled();
  });

  it("stopping one listener leaves the others and tells the native side once", async () => {
    const a = vi.fn();
    const b = vi.fn();
    const stopA = await listen("tray-lock", a);
    await listen("tray-lock", b);
    stopA();
    stopA();
    inbox.deliverEvent({ event: "tray-lock", payload: 7 });
    expect(a).not.toHaveBeenCalled();
    expect(b).toHaveBeenCalledExactlyOnceWith({ event: "tray-lock", payload: 7 });
    expect(calls.filter(([c]) => c === "plugin:event|unlisten")).toHaveLength(1);
  });

  it("one throwing handler does not keep the event from the next", async () => {
    const spy = vi.spyOn(console, "error").mockImplementation(() => {});
    const after = vi.fn();
    await listen("tray-lock", () => {
      throw new Error("boom");
    });
    await listen("tray-lock", after);
    inbox.deliverEvent({ event: "tray-lock", payload: null });
    expect(after).toHaveBeenCalledOnce();
    spy.mockRestore();
  });
});

describe("framework operations", () => {
  it("window operations name the calling window", async () => {
    expect(currentWindowLabel()).toBe("quickaccess");
    await hideWindow();
    expect(calls).toStrictEqual([["plugin:window|hide", { label: "quickaccess" }]]);
  });

  it("an update reports its download progress through a channel that is closed afterwards", async () => {
    reply = (cmd, args) => {
      if (cmd === "plugin:updater|check") return { rid: 4, currentVersion: "1.0.6", version: "1.0.7", body: "notes" };
      if (cmd === "plugin:updater|download_and_install") {
        const channel = args.onEvent as number;
        inbox.deliverChannel({ channel, message: { event: "Started", data: { contentLength: 30 } } });
        inbox.deliverChannel({ channel, message: { event: "Progress", data: { chunkLength: 30 } } });
        inbox.deliverChannel({ channel, message: { event: "Finished" } });
        return null;
      }
      return null;
    };
    const update = await checkForUpdate({ "X-Tolvarium-Token": "t" });
    expect(calls[0]).toStrictEqual(["plugin:updater|check", { headers: [["X-Tolvarium-Token", "t"]] }]);
    expect(update).toMatchObject({ rid: 4, version: "1.0.7", body: "notes", date: null });
    const events: unknown[] = [];
    await update!.downloadAndInstall((e) => events.push(e));
    expect(events).toStrictEqual([
      { event: "Started", data: { contentLength: 30 } },
      { event: "Progress", data: { chunkLength: 30 } },
      { event: "Finished" },
    ]);
    const channel = calls[1][1].onEvent as number;
    inbox.deliverChannel({ channel, message: { event: "Late" } });
    expect(events).toHaveLength(3);
  });

  it.each([
    ["open an address", () => openUrl("https://example.com"), "plugin:shell|open", { path: "https://example.com" }],
    ["a yes/no question titled Tolvarium by default", () => message("¿Seguro?", { kind: "warning", buttons: "YesNo" }),
      "plugin:dialog|message", { message: "¿Seguro?", title: "Tolvarium", kind: "warning", buttons: "YesNo" }],
    ["a folder picker", () => pickFolder(), "plugin:dialog|open", { directory: true, multiple: false, title: null, defaultPath: null }],
  ] as const)("%s", async (_name, call, cmd, args) => {
    await call();
    expect(calls).toStrictEqual([[cmd, args]]);
  });

  it("no update is null", async () => {
    await expect(checkForUpdate()).resolves.toBeNull();
  });
});
