// The framework operations the front end uses, each a thin call of `invoke` with the argument
// shape the native side expects (documented in README.md beside this file). Which window may
// call which operation is decided natively, per window label.

import { currentWindowLabel, invoke, openChannel } from "./core";

/** The application's version ("1.0.6"). */
export function getVersion(): Promise<string> {
  return invoke<string>("plugin:app|version");
}

/** Hides the calling window. */
export function hideWindow(): Promise<void> {
  return invoke<void>("plugin:window|hide", { label: currentWindowLabel() });
}

/** Starts moving the calling window with the pointer (call on a mouse press). */
export function startDragging(): Promise<void> {
  return invoke<void>("plugin:window|start_dragging", { label: currentWindowLabel() });
}

export type MessageKind = "info" | "warning" | "error";
/** The buttons by name, in the platform's words, or with the words the page gives in its own
 *  language. */
export type MessageButtons = "Ok" | "OkCancel" | "YesNo" | { yes: string; no: string } | { ok: string; cancel?: string };

/** A native message box; resolves true when the user chose Ok or Yes. */
export function message(
  text: string,
  options: { title?: string; kind?: MessageKind; buttons?: MessageButtons } = {},
): Promise<boolean> {
  return invoke<boolean>("plugin:dialog|message", {
    message: text,
    title: options.title ?? "Tolvarium",
    kind: options.kind ?? "info",
    buttons: options.buttons ?? "Ok",
  });
}

/** A native folder picker; resolves to the chosen path, or null when cancelled. */
export function pickFolder(options: { title?: string; defaultPath?: string } = {}): Promise<string | null> {
  return invoke<string | null>("plugin:dialog|open", {
    directory: true,
    multiple: false,
    title: options.title ?? null,
    defaultPath: options.defaultPath ?? null,
  });
}

export function isPermissionGranted(): Promise<boolean> {
  return invoke<boolean>("plugin:notification|is_permission_granted");
}

/** Resolves to "granted", "denied" or "default". */
export function requestPermission(): Promise<string> {
  return invoke<string>("plugin:notification|request_permission");
}

export function sendNotification(notification: { title: string; body?: string }): Promise<void> {
  return invoke<void>("plugin:notification|notify", {
    options: { title: notification.title, body: notification.body ?? "" },
  });
}

/** Restarts the program. */
export function relaunch(): Promise<void> {
  return invoke<void>("plugin:process|restart");
}

export type DownloadEvent =
  | { event: "Started"; data: { contentLength?: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

export type Update = {
  rid: number;
  currentVersion: string;
  version: string;
  date: string | null;
  body: string | null;
  /** Downloads and installs the update; installing ends the program. */
  downloadAndInstall(onEvent?: (event: DownloadEvent) => void): Promise<void>;
};

/** Asks the update feed for a newer version; null when there is none. `headers` go with the
 *  feed request. */
export async function checkForUpdate(headers: Record<string, string> = {}): Promise<Update | null> {
  const found = await invoke<Omit<Update, "downloadAndInstall"> | null>("plugin:updater|check", {
    headers: Object.entries(headers),
  });
  if (!found) return null;
  return {
    ...found,
    date: found.date ?? null,
    body: found.body ?? null,
    async downloadAndInstall(onEvent) {
      const channel = openChannel((m) => onEvent?.(m as DownloadEvent));
      try {
        await invoke<void>("plugin:updater|download_and_install", {
          rid: found.rid,
          headers: Object.entries(headers),
          onEvent: channel.id,
        });
      } finally {
        channel.close();
      }
    },
  };
}
