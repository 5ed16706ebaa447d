// The shortcuts tab: the three in-window shortcuts and the global quick-access one. The main
// window owns the set; a refused global shortcut comes back from it as the previous set.

import { useTranslation } from "react-i18next";
import { ShortcutRecorder } from "../../components/ShortcutRecorder";
import { DEFAULT_SHORTCUTS } from "../../shortcuts";
import type { PanelShortcuts, SettingsPanelProps } from "../../types";
import { secondaryButton, sectionText, sectionTitle } from "./Message";

const LOCAL: ReadonlyArray<keyof PanelShortcuts> = ["search", "newEntry", "lock"];

export function ShortcutsTab({ shortcuts, onShortcutsChange }: SettingsPanelProps) {
  const { t } = useTranslation();
  const change = (key: keyof PanelShortcuts) => (value: string) => void onShortcutsChange({ ...shortcuts, [key]: value });
  return (
    <div className="flex flex-col gap-4" data-tab-body="atajos">
      <div>
        <h3 className={sectionTitle}>{t("settings.shortcuts.title")}</h3>
        <p className={sectionText}>{t("settings.shortcuts.desc")}</p>
      </div>
      <div className="flex flex-col gap-2 rounded-lg border border-surface0 p-3">
        {LOCAL.map((key) => (
          <div key={key} data-shortcut={key}>
            <ShortcutRecorder label={t(`settings.shortcuts.${key}`)} value={shortcuts[key]} defaultValue={DEFAULT_SHORTCUTS[key]} onChange={change(key)} />
          </div>
        ))}
      </div>
      <button type="button" className={`${secondaryButton} self-start`} onClick={() => void onShortcutsChange({ ...DEFAULT_SHORTCUTS })}>
        {t("settings.shortcuts.restoreAll")}
      </button>
      <div className="flex flex-col gap-2 rounded-lg border border-surface0 p-3">
        <h4 className="text-xs font-semibold text-subtext1">{t("settings.shortcuts.global")}</h4>
        <div data-shortcut="quickAccess">
          <ShortcutRecorder label={t("settings.shortcuts.quickAccess")} value={shortcuts.quickAccess} defaultValue={DEFAULT_SHORTCUTS.quickAccess} onChange={change("quickAccess")} />
        </div>
        <p className={sectionText}>{t("settings.shortcuts.globalNote")}</p>
      </div>
    </div>
  );
}
