import { beforeEach, describe, expect, it } from "vitest";
import { connectFakeNative } from "../contract/fakeNative";
import { changeLanguage, initI18n } from "../shortcuts";
import { alertDialog, confirmDialog } from "./systemDialogs";

let asked: Record<string, unknown>[];
beforeEach(() => {
  asked = [];
  connectFakeNative({ "plugin:dialog|message": (args: Record<string, unknown>) => (asked.push(args), true) });
  initI18n();
});

describe("the native boxes' buttons", () => {
  it.each([
    ["es", { yes: "Sí", no: "No" }, { ok: "OK" }],
    ["en", { yes: "Yes", no: "No" }, { ok: "OK" }],
  ] as const)("speak the interface's language (%s)", async (lang, yesNo, ok) => {
    await changeLanguage(lang);
    expect(await confirmDialog("¿Seguro?")).toBe(true);
    await alertDialog("Falló");
    expect(asked.map((a) => a.buttons)).toEqual([yesNo, ok]);
    expect(asked[0]).toMatchObject({ message: "¿Seguro?", title: "Tolvarium", kind: "warning" });
  });
});
