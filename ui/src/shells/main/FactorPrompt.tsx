// The main window's prompt for a device whose session the account's second factor outgrew (the
// factor was turned on elsewhere after this device signed in): the person gives the code here,
// where they are, and the edits this device held meanwhile go up at once. Shown while the sync
// status says so; "not now" hides it until the window is shown again.

import { useState } from "react";
import { useTranslation } from "react-i18next";
import { FactorCodeForm } from "../../components/FactorCodeForm";
import { needsSessionFactor, useSessionFactor } from "../../hooks/useSessionFactor";
import type { SyncStatus } from "../../types";

export function FactorPrompt({ syncStatus }: { syncStatus: SyncStatus }) {
  const { t } = useTranslation();
  const { raise } = useSessionFactor();
  const [hidden, setHidden] = useState(false);
  if (hidden || !needsSessionFactor(syncStatus.error)) return null;
  return (
    <div className="flex flex-wrap items-center gap-3 border-b border-yellow/30 bg-yellow/10 px-4 py-2 text-sm" data-factor-prompt role="region"
      aria-label={t("sessionFactor.title")}>
      <div className="min-w-[220px] flex-1">
        <div className="font-semibold text-yellow">🔐 {t("sessionFactor.title")}</div>
        <div className="text-xs text-subtext0">{t("sessionFactor.body")}</div>
      </div>
      <div className="w-[300px]">
        <FactorCodeForm onSubmit={raise} compact />
      </div>
      <button type="button" className="text-xs text-overlay0 hover:text-text" onClick={() => setHidden(true)}>{t("sessionFactor.dismiss")}</button>
    </div>
  );
}
