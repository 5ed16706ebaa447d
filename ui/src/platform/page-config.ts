// How a page learns which transport it speaks, its window label and (for the testhost) its token.
//
// 1. An object `window.__TOLVARIUM__` = {label?, token?} injected by the native side before the
//    page's scripts run, when present.
// 2. Otherwise the query parameters `label` and `token` of the page's own address.
// 3. The transport is the desktop web view when the script-message handler `tolvarium` exists,
//    the testhost over HTTP otherwise. A page without a label is window `main`.

import { MESSAGE_HANDLER_NAME, type MessageHandler } from "./webkit-transport";

export const INJECTED_GLOBAL = "__TOLVARIUM__";

export type PageConfig =
  | { transport: "webkit"; label: string; handler: MessageHandler }
  | { transport: "http"; label: string; token: string; base: string };

type PageWindow = {
  location: { search: string; origin: string };
  webkit?: { messageHandlers?: Record<string, MessageHandler | undefined> };
  [INJECTED_GLOBAL]?: { label?: unknown; token?: unknown };
};

export function readPageConfig(win: PageWindow): PageConfig {
  const injected = win[INJECTED_GLOBAL] ?? {};
  const query = new URLSearchParams(win.location.search);
  const text = (v: unknown) => (typeof v === "string" && v !== "" ? v : null);
  const label = text(injected.label) ?? text(query.get("label")) ?? "main";
  const handler = win.webkit?.messageHandlers?.[MESSAGE_HANDLER_NAME];
  if (handler && typeof handler.postMessage === "function") {
    return { transport: "webkit", label, handler };
  }
  const token = text(injected.token) ?? text(query.get("token")) ?? "";
  return { transport: "http", label, token, base: win.location.origin };
}
