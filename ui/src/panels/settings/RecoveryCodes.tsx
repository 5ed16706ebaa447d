// The recovery-code section of the security tab: its status, generating (and regenerating after a
// confirmation), removing, and the fresh codes shown with copy, download and a must-check box.
// The fresh codes replace the earlier ones only when the person confirms having saved them
// (recovery_confirm); until then the earlier ones still work, and the native side keeps the new
// ones across a lock, so the tab shows them again after the unlock (status `pending`); closing the
// panel loses nothing either. The status is read by the tab, which also
// reads it again after a master-password change (the native side drops the codes then).

import { useEffect, useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { api } from "../../api";
import { copySecret } from "../../hooks/clipboard";
import { confirmDialog } from "../../hooks/systemDialogs";
import type { RecoveryStatus } from "../../types";
import { field, primaryButton, secondaryButton, sectionText, sectionTitle } from "./Message";
import { downloadText, recoveryFileName, recoveryFileText } from "./recoveryFile";
import { nativeError } from "../../i18n/nativeMessages";

type Props = { status: RecoveryStatus; onStatus: (status: RecoveryStatus) => void; staleNotice: boolean };

export function RecoveryCodes({ status, onStatus, staleNotice }: Props) {
  const { t } = useTranslation();
  const [password, setPassword] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [codes, setCodes] = useState<string[] | null>(null);
  const [saved, setSaved] = useState(false);
  const [copied, setCopied] = useState(false);
  const [downloaded, setDownloaded] = useState<string | null>(null);

  // Codes made before a lock and not yet confirmed are shown again.
  useEffect(() => {
    if (!status.pending || codes !== null) return;
    let live = true;
    api.recoveryPending().then((waiting) => {
      if (live && waiting.length > 0) setCodes(waiting);
    }, (thrown) => live && setError(String(thrown)));
    return () => {
      live = false;
    };
  }, [status.pending, codes]);

  const confirmSaved = async () => {
    if (!codes) return;
    try {
      await api.recoveryConfirm();
      onStatus({ active: true, remaining: codes.length, pending: false, renew: false, retirement_owed: status.retirement_owed });
      setCodes(null);
      setSaved(false);
      setError(null);
    } catch (thrown) {
      // Not stored by the account: the codes stay on screen, to be confirmed again.
      setError(nativeError(thrown));
    }
  };

  const generate = async (event: FormEvent) => {
    event.preventDefault();
    if (password === "" || busy) return;
    if (status.active && !(await confirmDialog(t("settings.security.recovery.regenerateConfirm")))) return;
    setBusy(true);
    setError(null);
    try {
      const fresh = await api.recoveryGenerate(password);
      setCodes(fresh);
      setPassword("");
      setSaved(false);
      onStatus({ ...status, pending: true });
    } catch (thrown) {
      setError(nativeError(thrown));
    }
    setBusy(false);
  };

  const clear = async () => {
    if (!(await confirmDialog(t("settings.security.recovery.disableConfirm")))) return;
    try {
      await api.recoveryClear();
      onStatus({ active: false, remaining: 0 });
    } catch (thrown) {
      setError(nativeError(thrown));
    }
  };

  const copyAll = async () => {
    if (!codes) return;
    try {
      await copySecret(codes.join("\n"));
      setCopied(true);
      setTimeout(() => setCopied(false), 2000);
    } catch {
      /* nothing was copied; the codes stay on screen */
    }
  };

  const download = () => {
    if (!codes) return;
    const now = new Date();
    const name = recoveryFileName(now);
    const date = now.toISOString().slice(0, 10);
    downloadText(name, recoveryFileText(codes, {
      title: t("settings.security.recovery.title"),
      generatedOn: t("settings.security.recovery.generatedOn", { date }),
      note: t("settings.security.recovery.fileNote"),
    }));
    setDownloaded(name);
    setTimeout(() => setDownloaded(null), 2500);
  };

  return (
    <section className="flex flex-col gap-2" data-section="recovery">
      <div className="flex items-center gap-2">
        <h3 className={sectionTitle}>{t("settings.security.recovery.title")}</h3>
        <span data-recovery-badge={status.active ? "active" : "inactive"}
          className={`rounded-full px-2 py-0.5 text-[11px] ${status.active ? "bg-green/15 text-green" : "bg-surface0 text-overlay0"}`}>
          {status.active ? t("settings.security.recovery.remaining", { count: status.remaining }) : t("settings.security.recovery.inactive")}
        </span>
      </div>
      <p className={sectionText}>{t("settings.security.recovery.desc")}</p>
      {staleNotice && !status.retirement_owed && <p className="text-xs text-yellow" data-message="recovery-stale">{t("settings.security.recovery.staleAfterChange")}</p>}
      {status.retirement_owed && (
        <p className="text-xs text-red" role="alert" data-message="recovery-retirement-owed">{t("settings.security.recovery.retirementOwed")}</p>
      )}
      {status.renew && <p className="text-xs text-yellow" data-message="recovery-renew">{t("settings.security.recovery.renew")}</p>}
      {error && <p className="text-xs text-red" role="alert" data-message="recovery">{error}</p>}
      {codes === null ? (
        <form className="flex flex-col gap-2" data-form="recovery" onSubmit={(e) => void generate(e)}>
          {status.active && (
            <button type="button" className={`${secondaryButton} self-start text-red`} data-action="recovery-clear" onClick={() => void clear()}>
              {t("settings.security.recovery.disable")}
            </button>
          )}
          <div className="flex gap-2">
            <input type="password" name="recovery_password" autoComplete="current-password" className={field}
              placeholder={t("settings.security.recovery.promptPw")} value={password} onChange={(e) => setPassword(e.target.value)} />
            <button type="submit" className={`${primaryButton} shrink-0`} disabled={busy || password === ""}>
              {busy ? "…" : status.active ? t("settings.security.recovery.regenerate") : t("settings.security.recovery.generate")}
            </button>
          </div>
        </form>
      ) : (
        <div className="flex flex-col gap-2 rounded-lg border border-green/30 bg-green/5 p-3" data-fresh-codes>
          <h4 className="text-sm font-semibold text-green">{t("settings.security.recovery.savedTitle")}</h4>
          <p className={sectionText}>{t("settings.security.recovery.savedDesc")}</p>
          {/* Two to a row where two fit, else one: a code is never broken across lines. */}
          <ol className="flex flex-wrap gap-x-4 gap-y-1 font-mono text-sm">
            {codes.map((code, i) => (
              <li key={code} data-code={code} className="grow basis-[40%] whitespace-nowrap">{i + 1}. {code}</li>
            ))}
          </ol>
          <div className="flex gap-2">
            <button type="button" className={secondaryButton} onClick={() => void copyAll()}>
              {copied ? t("settings.security.recovery.copied") : t("settings.security.recovery.copyAll")}
            </button>
            <button type="button" className={secondaryButton} data-action="recovery-download" onClick={download}>{t("settings.security.recovery.download")}</button>
          </div>
          {downloaded && <p className="text-xs text-green">✓ {t("settings.security.recovery.downloaded", { file: downloaded })}</p>}
          <label className="flex items-center gap-2 text-sm">
            <input type="checkbox" name="recovery_saved" checked={saved} onChange={(e) => setSaved(e.target.checked)} />
            {t("settings.security.recovery.iSaved")}
          </label>
          <button type="button" className={`${primaryButton} self-start`} disabled={!saved} data-action="recovery-close"
            onClick={() => void confirmSaved()}>
            {t("settings.security.recovery.close")}
          </button>
        </div>
      )}
    </section>
  );
}
