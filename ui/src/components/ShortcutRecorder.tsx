// A settings row that shows a shortcut and records a new one: click the value, press the
// combination. While recording, every key press on the page is taken before any other handler.
// It neither stores nor checks for clashes; the owner of the shortcuts does.

import { useEffect, useRef, useState } from "react";
import { keysBelongTo } from "./dialogFocus";
import { useTranslation } from "react-i18next";
import { shortcutFromKeyPress } from "../shortcuts";

type Props = {
  label: string;
  value: string;
  defaultValue: string;
  onChange: (shortcut: string) => void;
};

export function ShortcutRecorder({ label, value, defaultValue, onChange }: Props) {
  const { t } = useTranslation();
  const [recording, setRecording] = useState(false);
  const row = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!recording) return;
    const onKeyDown = (event: KeyboardEvent) => {
      // A dialog opened over the settings keeps its keys.
      if (!keysBelongTo(row.current)) return;
      event.preventDefault();
      event.stopPropagation();
      event.stopImmediatePropagation();
      if (event.key === "Escape") {
        setRecording(false);
        return;
      }
      const shortcut = shortcutFromKeyPress(event);
      if (shortcut === null) return;
      setRecording(false);
      onChange(shortcut);
    };
    window.addEventListener("keydown", onKeyDown, true);
    return () => window.removeEventListener("keydown", onKeyDown, true);
  }, [recording, onChange]);

  return (
    <div className="flex items-center justify-between gap-3 py-2" ref={row}>
      <span className="text-sm text-text">{label}</span>
      <div className="flex items-center gap-2">
        {value !== defaultValue && (
          <button
            type="button"
            className="rounded-[6px] px-1.5 text-xs text-overlay0 hover:text-subtext1"
            title={t("settings.shortcuts.restoreDefault")}
            onClick={() => onChange(defaultValue)}
          >
            ↺
          </button>
        )}
        <button
          type="button"
          className={`min-w-[110px] rounded-lg border px-3 py-1 font-mono text-xs ${
            recording ? "border-mauve text-mauve" : "border-surface0 bg-surface0 text-text"
          }`}
          title={recording ? t("settings.shortcuts.escToCancel") : t("settings.shortcuts.clickToChange")}
          onClick={() => setRecording((r) => !r)}
        >
          {recording ? t("settings.shortcuts.recording") : value}
        </button>
      </div>
    </div>
  );
}
