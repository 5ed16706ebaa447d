// The second-factor screen: asks the authenticator's six-digit code after a sign-in or unlock
// that answered a factor id. Failures are the vault hook's error, drawn as plain text.

import { useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { AuthCard } from "../../components/AuthCard";
import { AuthField } from "../../components/AuthField";
import { PrimaryButton } from "../../components/PrimaryButton";

type Props = {
  onVerify: (code: string) => Promise<void>;
  onCancel: () => Promise<void>;
  error: string | null;
  clearError: () => void;
};

export function MfaLoginScreen({ onVerify, onCancel, error, clearError }: Props) {
  const { t } = useTranslation();
  const [code, setCode] = useState("");
  const [busy, setBusy] = useState(false);
  const digits = code.replace(/\s/g, "");

  const verify = async (event: FormEvent) => {
    event.preventDefault();
    if (digits.length < 6 || busy) return;
    setBusy(true);
    clearError();
    try {
      await onVerify(digits);
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="flex h-full items-center justify-center bg-base" data-screen="mfa-login">
      <AuthCard className="w-[380px]">
        <form className="flex flex-col gap-4" onSubmit={verify}>
          <div className="flex flex-col items-center gap-1 text-center">
            <div className="text-4xl">🔐</div>
            <h1 className="text-lg font-semibold">{t("mfaLogin.title")}</h1>
            <p className="text-xs text-overlay0">{t("mfaLogin.hint")}</p>
          </div>
          {error && <div className="rounded-lg border border-red/30 bg-red/10 px-3 py-2 text-xs text-red">{error}</div>}
          <AuthField
            autoFocus
            inputMode="numeric"
            maxLength={7}
            placeholder={t("mfaLogin.placeholder")}
            className="text-center text-2xl tracking-[0.4em]"
            value={code}
            onChange={(e) => setCode(e.target.value.replace(/[^\d\s]/g, ""))}
          />
          <PrimaryButton disabled={busy || digits.length < 6}>{busy ? t("mfaLogin.verifying") : t("mfaLogin.verify")}</PrimaryButton>
          <button type="button" className="text-xs text-overlay0 hover:text-subtext1" onClick={() => void onCancel()}>
            {t("mfaLogin.backToLogin")}
          </button>
        </form>
      </AuthCard>
    </div>
  );
}
