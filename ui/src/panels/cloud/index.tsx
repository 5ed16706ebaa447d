// The account panel: the sync status as the vault hook last read it, a sync on demand, and
// signing out. It does not poll; its busy flag covers only the pass it started. A device whose
// session the account's second factor outgrew takes the authenticator's code here.

import { useState } from "react";
import { useTranslation } from "react-i18next";
import { nativeText } from "../../i18n/nativeMessages";
import { FactorCodeForm } from "../../components/FactorCodeForm";
import { PanelFrame } from "../../components/PanelFrame";
import { needsSessionFactor, useSessionFactor } from "../../hooks/useSessionFactor";
import { languageDate } from "../../lib/dates";
import type { CloudPanelProps } from "../../types";

const STATES: Readonly<Record<string, { color: string; text: string }>> = {
  Syncing: { color: "text-yellow", text: "↻ cloud.syncing" },
  Ok: { color: "text-green", text: "✓ cloud.upToDate" },
  Error: { color: "text-red", text: "✕ cloud.error" },
};

export default function CloudPanel({ syncStatus, onClose, onLogout, onSync }: CloudPanelProps) {
  const { t, i18n } = useTranslation();
  const [syncing, setSyncing] = useState(false);
  const shown = STATES[syncStatus.state] ?? { color: "text-overlay0", text: "○ cloud.inactive" };
  const [mark, key] = shown.text.split(" ");
  const { raise } = useSessionFactor();
  const unreadable = syncStatus.unreadable_entries ?? 0;

  const sync = async () => {
    if (syncing) return;
    setSyncing(true);
    try {
      await onSync();
    } finally {
      setSyncing(false);
    }
  };

  return (
    <PanelFrame name="cloud" icon="☁" title={t("cloud.title")} width="360px" onClose={onClose} closeOnBackdrop>
      <div className="flex flex-col gap-3 text-sm">
        <div className="flex flex-col gap-1 rounded-lg bg-base p-3">
          <div className="flex justify-between">
            <span className="text-overlay0">{t("cloud.status")}</span>
            <span className={shown.color} data-sync-state={syncStatus.state}>{mark} {t(key)}</span>
          </div>
          {syncStatus.last_sync && (
            <div className="text-xs text-overlay0">{t("cloud.lastSync")} {languageDate(syncStatus.last_sync, i18n.language, { dateStyle: "short", timeStyle: "medium" })}</div>
          )}
          {syncStatus.error && <div className="rounded bg-red/10 px-2 py-1 text-xs text-red" role="alert">{nativeText(syncStatus.error)}</div>}
          {unreadable > 0 && <div className="text-xs text-peach" data-unreadable-count>{t("unreadable.count", { count: unreadable })}</div>}
        </div>
        {needsSessionFactor(syncStatus.error) && (
          <div className="flex flex-col gap-2" data-session-factor>
            <p className="text-xs text-subtext0">{t("sessionFactor.body")}</p>
            <FactorCodeForm onSubmit={raise} />
          </div>
        )}
        <button type="button" className="rounded-lg bg-blue/15 px-3 py-2 text-blue hover:bg-blue/25 disabled:opacity-50" data-action="sync" disabled={syncing} onClick={() => void sync()}>
          {syncing ? `↻ ${t("cloud.syncing")}` : t("cloud.syncNow")}
        </button>
        <button type="button" className="rounded-lg bg-red/10 px-3 py-2 text-red hover:bg-red/20" data-action="logout" onClick={() => void onLogout()}>{t("cloud.logout")}</button>
      </div>
    </PanelFrame>
  );
}
