// The unlock screen's recovery-code view: the native side tests a local recovery code and opens
// the vault with the master password it holds, using the code up only when the vault opened. Any
// failure, of the code or of the unlock it led to (the back-off, a password this vault no longer
// takes), is shown here; the code then stays usable, and so does the form.

import { useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { nativeText } from "../../i18n/nativeMessages";
import { AuthField } from "../../components/AuthField";
import { PrimaryButton } from "../../components/PrimaryButton";

type Props = {
  onCancel: () => void;
  /** Opens the vault with the code; rejects with the native text when it did not open. */
  onRecover: (code: string) => Promise<void>;
};

export function RecoveryCodeUnlock({ onCancel, onRecover }: Props) {
  const { t } = useTranslation();
  const [code, setCode] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const trimmed = code.trim();
    if (busy || trimmed.length < 8) return;
    setError(null);
    setBusy(true);
    try {
      await onRecover(trimmed);
    } catch (thrown) {
      setError(String(thrown));
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="flex flex-col gap-4" data-view="recover-code">
      <div className="flex flex-col items-center gap-1 text-center">
        <div className="text-4xl">🔑</div>
        <h1 className="text-lg font-semibold">{t("unlock.recoveryCodeTitle")}</h1>
        <p className="text-xs text-overlay0">{t("unlock.recoveryCodeDesc")}</p>
      </div>
      <form className="flex flex-col gap-3" onSubmit={submit}>
        <label className="text-xs text-subtext0">{t("unlock.recoveryCodeLabel")}</label>
        <AuthField
          autoComplete="off"
          autoCapitalize="characters"
          spellCheck={false}
          className="font-mono"
          placeholder="XXXX-XXXX-XXXX-XXXX-XXXX-XXXX"
          value={code}
          invalid={!!error}
          onChange={(e) => setCode(e.target.value)}
        />
        {error && <p className="text-xs text-red" data-message="error">{nativeText(error)}</p>}
        <PrimaryButton disabled={busy || code.trim().length < 8}>{busy ? t("unlock.recoveryDoing") : t("unlock.recoveryCodeBtn")}</PrimaryButton>
        <button type="button" data-link="back" className="text-xs text-overlay0 hover:text-subtext1" onClick={onCancel}>
          {t("unlock.back")}
        </button>
      </form>
    </div>
  );
}
