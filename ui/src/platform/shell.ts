// Opening addresses in the system browser. Kept apart from the other operations so that the
// build can fetch it only with the screens that use it.

import { invoke } from "./core";

/** Opens an address in the system browser; the native side opens only mail, phone and web
 *  addresses. */
export function openUrl(url: string): Promise<void> {
  return invoke<void>("plugin:shell|open", { path: url });
}
