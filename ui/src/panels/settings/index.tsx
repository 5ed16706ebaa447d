// The settings panel: seven tabs over the account, security preferences, shortcuts, browser
// extension, team categories, Discord link and interface language. It keeps no setting of its
// own: values come in from the main window and go back through its callbacks or a command.
// A tab stays drawn, only hidden, from its first selection until the panel closes, so that what
// it holds (a typed form, the answer of a slow change, recovery codes not yet saved) survives a
// look at another tab. The tabs that show native state (recovery status, extension token, Discord
// link) read it again on every selection: it may have changed elsewhere meanwhile (a link made in
// the browser, a token renewed by the extension's owner).

import { useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { PanelFrame } from "../../components/PanelFrame";
import type { SettingsPanelProps } from "../../types";
import { AccountTab } from "./AccountTab";
import { DiscordTab } from "./DiscordTab";
import { ExtensionTab } from "./ExtensionTab";
import { LanguageTab } from "./LanguageTab";
import { SecurityTab } from "./SecurityTab";
import { ShortcutsTab } from "./ShortcutsTab";
import { TeamTab } from "./TeamTab";

const TABS = [
  ["cuenta", "settings.tabs.account"],
  ["seguridad", "settings.tabs.security"],
  ["atajos", "settings.tabs.shortcuts"],
  ["extension", "settings.tabs.extension"],
  ["equipo", "sidebar.teamCategories"],
  ["discord", "settings.tabs.discord"],
  ["idioma", "settings.tabs.language"],
] as const;
type Tab = (typeof TABS)[number][0];

export default function SettingsPanel(props: SettingsPanelProps) {
  const { t } = useTranslation();
  const [settingsTab, setSettingsTab] = useState<Tab>("cuenta");
  const [visited, setVisited] = useState<ReadonlySet<Tab>>(() => new Set<Tab>(["cuenta"]));
  // How many times each tab was selected; a tab that reads native state reads it on each change.
  const [selections, setSelections] = useState<Readonly<Partial<Record<Tab, number>>>>({ cuenta: 1 });
  const selection = (id: Tab) => selections[id] ?? 0;

  const select = (id: Tab) => {
    setSettingsTab(id);
    setVisited((v) => (v.has(id) ? v : new Set([...v, id])));
    setSelections((counts) => ({ ...counts, [id]: (counts[id] ?? 0) + 1 }));
  };
  const body = (id: Tab, content: ReactNode) =>
    visited.has(id) && (
      <div key={id} hidden={settingsTab !== id} data-tab-panel={id}>
        {content}
      </div>
    );

  const tabs = (
    <div className="flex gap-1 overflow-x-auto" role="tablist">
      {TABS.map(([id, key]) => (
        <button key={id} type="button" role="tab" aria-selected={settingsTab === id} data-tab={id} onClick={() => select(id)}
          className={`relative shrink-0 px-2 py-2 text-xs whitespace-nowrap ${settingsTab === id ? "text-mauve" : "text-overlay0 hover:text-text"}`}>
          {t(key)}
          {settingsTab === id && <span className="absolute inset-x-1 bottom-0 h-0.5 rounded bg-mauve" />}
        </button>
      ))}
    </div>
  );

  return (
    <PanelFrame name="settings" icon="✦" title={t("settings.title")} width="480px" maxHeight="85vh" onClose={props.onClose} tabs={tabs}>
      {body("cuenta", <AccountTab {...props} />)}
      {body("seguridad", <SecurityTab {...props} selection={selection("seguridad")} />)}
      {body("atajos", <ShortcutsTab {...props} />)}
      {body("extension", <ExtensionTab selection={selection("extension")} />)}
      {body("equipo", <TeamTab {...props} />)}
      {body("discord", <DiscordTab isCloudMode={props.isCloudMode} selection={selection("discord")} />)}
      {body("idioma", <LanguageTab />)}
    </PanelFrame>
  );
}
