// The native yes/no box, the native error box and the system notification that every screen
// inside the main window uses. The boxes fall back to the web view's own when the native dialog
// cannot be shown; a notification that cannot be shown is dropped.

import i18n from "../i18n";
import { nativeText } from "../i18n/nativeMessages";
import { isPermissionGranted, message, requestPermission, sendNotification, type MessageKind } from "../platform";

// The buttons carry the interface's words: left to the system, they would follow the system's
// language beside a message in the program's.

/** Yes exactly when the user chose Yes in a warning box titled `title`. */
export async function confirmDialog(text: string, title = "Tolvarium"): Promise<boolean> {
  try {
    return await message(text, { title, kind: "warning", buttons: { yes: i18n.t("common.yes"), no: i18n.t("common.no") } });
  } catch {
    return window.confirm(text);
  }
}

/** A box with a single OK button; an error box titled "Tolvarium" unless told otherwise. */
export async function alertDialog(text: string, options: { title?: string; kind?: MessageKind } = {}): Promise<void> {
  try {
    await message(nativeText(text), { title: options.title ?? "Tolvarium", kind: options.kind ?? "error", buttons: { ok: i18n.t("common.ok") } });
  } catch {
    window.alert(nativeText(text));
  }
}

/** Whether the page may notify: the web view's own permission when it was decided, otherwise the
 *  native service's answer; without either it asks once. */
async function mayNotify(): Promise<boolean> {
  const web = typeof Notification === "undefined" ? "default" : Notification.permission;
  if (web === "granted") return true;
  if (web === "default" && (await isPermissionGranted().catch(() => false))) return true;
  return (await requestPermission().catch(() => "denied")) === "granted";
}

/** Shows a system notification; every failure is ignored. */
export async function notifySystem(title: string, body: string): Promise<void> {
  try {
    if (await mayNotify()) await sendNotification({ title, body });
  } catch {
    /* a notification is never worth an error */
  }
}
