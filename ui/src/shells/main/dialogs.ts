// The main window's native yes/no and error boxes, with the web view's own boxes as fallback.

import { message, type MessageKind } from "../../platform";

export async function confirmDialog(text: string, title = "Tolvarium"): Promise<boolean> {
  try {
    return await message(text, { title, kind: "warning", buttons: "YesNo" });
  } catch {
    return window.confirm(text);
  }
}

export async function alertDialog(text: string, options: { title?: string; kind?: MessageKind } = {}): Promise<void> {
  try {
    await message(text, { title: options.title ?? "Tolvarium", kind: options.kind ?? "error", buttons: "Ok" });
  } catch {
    window.alert(text);
  }
}
