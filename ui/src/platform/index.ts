export { invoke, listen, openChannel, currentWindowLabel, connect } from "./core";
export type { AppEvent, EventHandler, UnlistenFn } from "./core";
export * from "./operations";
export { openUrl } from "./shell";
