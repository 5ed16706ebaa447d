// The unlock screen's recovery-code view: trades a local recovery code for the master password
// and unlocks with it. When the code is accepted but the unlock that follows fails, that failure
// is shown here too: the code is spent by then, and the user must see why nothing opened.

import { useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { api } from "../../api";
import { AuthField } from "../../components/AuthField";
import { PrimaryButton } from "../../components/PrimaryButton";

type Props = {
  onCancel: () => void;
  onRecovered: (masterPassword: string) => Promise<void>;
  /** The vault hook's error: after a code was accepted, the failure of the unlock it led to. */
  unlockError: string | null;
};

export function RecoveryCodeUnlock({ onCancel, onRecovered, unlockError }: Props) {
  const { t } = useTranslation();
  const [code, setCode] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [codeSpent, setCodeSpent] = useState(false);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const trimmed = code.trim();
    if (busy || trimmed.length < 8) return;
    setError(null);
    setCodeSpent(false);
    setBusy(true);
    try {
      const masterPassword = await api.recoveryUnlock(trimmed);
      setCodeSpent(true);
      await onRecovered(masterPassword);
    } catch (thrown) {
      setError(String(thrown));
    } finally {
      setBusy(false);
    }
  };

  const shown = error ?? (codeSpent ? unlockError : null);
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
          invalid={!!shown}
          onChange={(e) => setCode(e.target.value)}
        />
        {shown && <p className="text-xs text-red">{shown}</p>}
        <PrimaryButton disabled={busy || code.trim().length < 8}>{busy ? t("unlock.recoveryDoing") : t("unlock.recoveryCodeBtn")}</PrimaryButton>
        <button type="button" data-link="back" className="text-xs text-overlay0 hover:text-subtext1" onClick={onCancel}>
          {t("unlock.back")}
        </button>
      </form>
    </div>
  );
}
