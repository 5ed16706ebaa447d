// The main window once the vault is open. For now a plain frame over the vault hook: the
// account, the entry titles, and the lock and sign-out actions; the sidebar, toolbar, list,
// detail and dialogs replace this body.

import { useState } from "react";
import { useTranslation } from "react-i18next";
import type { VaultState } from "../../hooks/useVault";

export default function MainWindow({ vault }: { vault: VaultState }) {
  const { t } = useTranslation();
  const [lockError, setLockError] = useState<string | null>(null);
  const lock = () => vault.lock().catch((thrown) => setLockError(String(thrown)));
  const shownError = lockError ?? vault.error;
  return (
    <div className="flex h-full flex-col bg-base" data-screen="main">
      <header className="flex items-center gap-3 border-b border-surface0 bg-mantle px-4 py-3">
        <span className="text-lg font-semibold">🔐 {t("common.appName")}</span>
        <span className="flex-1 truncate text-xs text-overlay0" data-account>
          {vault.displayName || vault.storedEmail}
        </span>
        <button type="button" className="rounded-lg bg-surface0 px-3 py-1.5 text-xs hover:bg-surface1" data-action="lock" onClick={() => void lock()}>
          {t("mainWindow.lock")}
        </button>
        <button type="button" className="rounded-lg bg-surface0 px-3 py-1.5 text-xs hover:bg-surface1" data-action="logout" onClick={() => void vault.logout()}>
          {t("cloud.logout")}
        </button>
      </header>
      {shownError && <p className="px-4 py-2 text-xs text-red">{shownError}</p>}
      <ul className="flex-1 overflow-y-auto p-4" data-list="entries">
        {vault.entries.map((entry) => (
          <li key={entry.id} className="border-b border-surface0 py-2 text-sm" data-entry-title>
            {entry.title}
          </li>
        ))}
      </ul>
    </div>
  );
}
