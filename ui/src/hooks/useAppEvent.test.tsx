import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { connect } from "../platform/core";
import type { Inbox } from "../platform/inbox";
import { useAppEvent } from "./useAppEvent";

let inbox: Inbox;
let calls: string[];
let confirmListen: Array<() => void>;
let refuse: boolean;

beforeEach(() => {
  calls = [];
  confirmListen = [];
  refuse = false;
  inbox = connect(() => ({
    call: (cmd, args) => {
      calls.push(`${cmd} ${String(args.event)}`);
      if (cmd !== "plugin:event|listen") return Promise.resolve(null);
      if (refuse) return Promise.reject("not allowed");
      return new Promise((resolve) => confirmListen.push(() => resolve(null)));
    },
    subscribe: () => {},
  }));
});
afterEach(cleanup);

const confirm = () => act(async () => confirmListen.splice(0).forEach((resolve) => resolve()));
const emit = (event: string, payload: unknown) => act(() => inbox.deliverEvent({ event, payload }));

describe("useAppEvent", () => {
  it("hands each payload of its event to the latest handler", async () => {
    const first = vi.fn();
    const latest = vi.fn();
    const { rerender } = renderHook(({ onEvent }) => useAppEvent("tray-lock", onEvent), { initialProps: { onEvent: first } });
    await confirm();
    rerender({ onEvent: latest });
    emit("tray-lock", null);
    emit("cloud-session-expired", null);
    expect(first).not.toHaveBeenCalled();
    expect(latest).toHaveBeenCalledExactlyOnceWith(null);
    expect(calls).toEqual(["plugin:event|listen tray-lock"]);
  });

  it("stops listening when the view goes away", async () => {
    const onEvent = vi.fn();
    const { unmount } = renderHook(() => useAppEvent("tray-lock", onEvent));
    await confirm();
    unmount();
    emit("tray-lock", null);
    expect(onEvent).not.toHaveBeenCalled();
    expect(calls).toEqual(["plugin:event|listen tray-lock", "plugin:event|unlisten tray-lock"]);
  });

  it("stops listening also when the view goes away before the native side confirmed", async () => {
    const onEvent = vi.fn();
    const { unmount } = renderHook(() => useAppEvent("cloud-session-expired", onEvent));
    unmount();
    await confirm();
    emit("cloud-session-expired", null);
    expect(onEvent).not.toHaveBeenCalled();
    expect(calls).toContain("plugin:event|unlisten cloud-session-expired");
  });

  it("listens anew when the event name changes", async () => {
    const onEvent = vi.fn();
    const { rerender } = renderHook(({ event }) => useAppEvent(event, onEvent), { initialProps: { event: "tray-lock" } });
    await confirm();
    rerender({ event: "cloud-session-expired" });
    await confirm();
    emit("tray-lock", 1);
    emit("cloud-session-expired", 2);
    expect(onEvent).toHaveBeenCalledExactlyOnceWith(2);
  });

  it("a window that may not listen gets no events and no error", async () => {
    refuse = true;
    const onEvent = vi.fn();
    renderHook(() => useAppEvent("tray-lock", onEvent));
    await act(async () => {});
    emit("tray-lock", null);
    expect(onEvent).not.toHaveBeenCalled();
  });
});
