// Drawn over the main window once a recovery code has opened the vault: the master password the
// code gave back, hidden until asked for and copyable (cleared from the clipboard after the
// chosen seconds, as every copied secret), and a form that sets a new master password at once
// through the ordinary master-password change, with the recovered password as the current one, so
// the user never types it. Without this the user would leave knowing no password, and each code
// would buy one unlock.
//
// Closing it ("Later", or after a change) makes the page forget the recovered password.

import { useRef, useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { api } from "../../api";
import { AuthField } from "../../components/AuthField";
import { useDialogFocus } from "../../components/dialogFocus";
import { PrimaryButton } from "../../components/PrimaryButton";
import { copyToClipboard, storedClipboardClearSeconds } from "../../hooks/clipboard";
import { useClipboardCountdown } from "../../hooks/useClipboardCountdown";

type Props = {
  masterPassword: string;
  onClose: () => void;
};

const MIN_PASSWORD = 8;

export function RecoveredPasswordDialog({ masterPassword, onClose }: Props) {
  const { t } = useTranslation();
  const [visible, setVisible] = useState(false);
  const [copied, setCopied] = useState(false);
  const [next, setNext] = useState("");
  const [confirmation, setConfirmation] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [changed, setChanged] = useState(false);
  const [clearSeconds] = useState(storedClipboardClearSeconds);
  const countdown = useClipboardCountdown(clearSeconds);
  const dialogRef = useRef<HTMLDivElement>(null);
  useDialogFocus(dialogRef);

  const copy = async () => {
    try {
      await copyToClipboard(masterPassword);
      countdown.start();
      setCopied(true);
    } catch (thrown) {
      setError(String(thrown));
    }
  };

  const change = async (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    if (next.length < MIN_PASSWORD) return setError(t("recovered.errorMinChars"));
    if (confirmation !== next) return setError(t("recovered.errorMismatch"));
    setError(null);
    setBusy(true);
    try {
      await api.changePassword(masterPassword, next);
      setNext("");
      setConfirmation("");
      setChanged(true);
    } catch (thrown) {
      setError(String(thrown));
    } finally {
      setBusy(false);
    }
  };

  const typed = (set: (value: string) => void) => (value: string) => {
    set(value);
    setError(null);
  };
  const mismatch = confirmation !== "" && confirmation !== next;
  const copiedText = countdown.remaining > 0 ? t("recovered.copied", { seconds: countdown.remaining }) : t("recovered.copiedNoClear");

  return (
    <div className="fixed inset-0 z-[55] flex items-center justify-center bg-black/60 backdrop-blur-sm">
      <div role="dialog" aria-modal="true" aria-labelledby="recovered-title" data-dialog="recovered-password" ref={dialogRef} tabIndex={-1}
        className="outline-none mx-4 flex w-full max-w-[26rem] flex-col gap-4 rounded-2xl border border-surface0 bg-mantle p-6 shadow-2xl">
        <div className="flex flex-col items-center gap-1 text-center">
          <div className="text-4xl">🔑</div>
          <h2 id="recovered-title" className="text-lg font-semibold text-text">{t("recovered.title")}</h2>
          {!changed && <p className="text-xs text-subtext0">{t("recovered.intro")}</p>}
        </div>

        {changed ? (
          <p className="rounded-lg border border-green/30 bg-green/10 p-3 text-sm text-green" data-message="changed">{t("recovered.changed")}</p>
        ) : (
          <>
            <div className="flex flex-col gap-2">
              <label className="text-xs text-subtext0" htmlFor="recovered-password">{t("recovered.passwordLabel")}</label>
              <div className="flex gap-2">
                <div className="min-w-0 flex-1">
                  <AuthField id="recovered-password" readOnly type={visible ? "text" : "password"} value={masterPassword}
                    className="font-mono" data-field="recovered-password"
                    toggle={{ label: visible ? t("common.hide") : t("common.show"), onToggle: () => setVisible((v) => !v) }} />
                </div>
                <button type="button" data-action="copy-recovered" onClick={() => void copy()}
                  className="shrink-0 rounded-[10px] border border-surface0 px-3 text-sm text-subtext1 hover:border-mauve hover:text-text">
                  {t("recovered.copy")}
                </button>
              </div>
              {copied && <p className="text-xs text-green" data-message="copied">{copiedText}</p>}
            </div>

            <form className="flex flex-col gap-2 border-t border-surface0 pt-4" data-form="recovered-change" onSubmit={(e) => void change(e)}>
              <h3 className="text-sm font-semibold text-text">{t("recovered.newTitle")}</h3>
              <p className="text-xs text-overlay0">{t("recovered.newHint")}</p>
              <AuthField type="password" name="new_password" autoComplete="new-password" placeholder={t("recovered.newPassword")}
                value={next} onChange={(e) => typed(setNext)(e.target.value)} />
              <AuthField type="password" name="confirm_password" autoComplete="new-password" placeholder={t("recovered.confirmPassword")}
                value={confirmation} invalid={mismatch} onChange={(e) => typed(setConfirmation)(e.target.value)} />
              {error && <p className="text-xs text-red" role="alert" data-message="error">{error}</p>}
              <PrimaryButton disabled={busy || next.length < MIN_PASSWORD || confirmation !== next}>
                {busy ? t("recovered.changing") : t("recovered.change")}
              </PrimaryButton>
            </form>
          </>
        )}

        <button type="button" data-action={changed ? "done" : "later"} disabled={busy} onClick={onClose}
          className="text-xs text-overlay0 hover:text-subtext1 disabled:cursor-not-allowed">
          {changed ? t("recovered.done") : t("recovered.later")}
        </button>
      </div>
    </div>
  );
}
