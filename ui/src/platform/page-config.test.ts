import { describe, expect, it } from "vitest";
import { readPageConfig } from "./page-config";

const handler = { postMessage: () => undefined };
const page = (search: string, extra: Record<string, unknown> = {}) => ({
  location: { search, origin: "http://127.0.0.1:4321" },
  ...extra,
});

describe("how a page learns its transport, label and token", () => {
  it.each([
    ["testhost address with label and token", page("?label=quickaccess&token=abc"),
      { transport: "http", label: "quickaccess", token: "abc", base: "http://127.0.0.1:4321" }],
    ["testhost address without label is main", page("?token=abc"),
      { transport: "http", label: "main", token: "abc", base: "http://127.0.0.1:4321" }],
    ["injected values win over the address", page("?label=main&token=x", { __TOLVARIUM__: { label: "quickaccess", token: "y" } }),
      { transport: "http", label: "quickaccess", token: "y", base: "http://127.0.0.1:4321" }],
    ["an empty injected label falls back to the address", page("?label=quickaccess", { __TOLVARIUM__: { label: "" } }),
      { transport: "http", label: "quickaccess", token: "", base: "http://127.0.0.1:4321" }],
  ])("%s", (_name, win, expected) => {
    expect(readPageConfig(win as never)).toStrictEqual(expected);
  });

  it("the desktop web view is recognised by its message handler", () => {
    const config = readPageConfig(page("", { webkit: { messageHandlers: { tolvarium: handler } }, __TOLVARIUM__: { label: "quickaccess" } }) as never);
    expect(config).toStrictEqual({ transport: "webkit", label: "quickaccess", handler });
  });

  it("another page's message handler is not ours", () => {
    const config = readPageConfig(page("?token=t", { webkit: { messageHandlers: { other: handler } } }) as never);
    expect(config.transport).toBe("http");
  });
});
