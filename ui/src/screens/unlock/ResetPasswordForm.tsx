// The second step of resetting a forgotten master password: the e-mailed code and the new
// password twice, and the account's second-factor code when the backend asks for it.

import { useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { api } from "../../api";
import { AuthCard } from "../../components/AuthCard";
import { AuthField } from "../../components/AuthField";
import { PrimaryButton } from "../../components/PrimaryButton";
import { BackToPassword, ResetError, ResetHeading } from "./resetViewParts";
import { useStillShown } from "./useStillShown";

// The native answer of a reset that needs the account's second factor before it changes anything.
const NEEDS_FACTOR = "Introduce el código de tu aplicación de autenticación";
const MIN_PASSWORD = 8;

type Props = {
  email: string;
  /** Runs once the backend took the new password: the vault hook resets the local vault. */
  onReset: () => Promise<void>;
  onBack: () => void;
};

/** Owns the code, the new password and its confirmation with their one visible flag, whether
 *  the second factor is asked for and its code, the view's error (cleared by typing into any
 *  field) and `busy` while the reset is asked for. */
export function ResetPasswordForm({ email, onReset, onBack }: Props) {
  const { t } = useTranslation();
  const [resetCode, setResetCode] = useState("");
  const [newPassword, setNewPassword] = useState("");
  const [confirmation, setConfirmation] = useState("");
  const [visible, setVisible] = useState(false);
  // The account has a second factor: the reset goes on only with its code.
  const [factorNeeded, setFactorNeeded] = useState(false);
  const [factorCode, setFactorCode] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const live = useStillShown();

  const resetPassword = async (event: FormEvent) => {
    event.preventDefault();
    if (newPassword.length < MIN_PASSWORD) return setError(t("unlock.errorMinChars"));
    if (confirmation !== newPassword) return setError(t("unlock.errorMismatch"));
    const otp = resetCode.replace(/\s/g, "");
    if (otp.length < 6) return setError(t("unlock.errorCode"));
    const factor = factorCode.replace(/\s/g, "");
    if (factorNeeded && factor.length < 6) return setError(NEEDS_FACTOR);
    setBusy(true);
    try {
      await api.cloudResetPassword(email, otp, newPassword, factorNeeded ? factor : undefined);
      await onReset();
    } catch (thrown) {
      const text = String(thrown);
      if (text === NEEDS_FACTOR) setFactorNeeded(true);
      if (live.current) setError(text);
    } finally {
      if (live.current) setBusy(false);
    }
  };

  const mismatch = confirmation !== "" && confirmation !== newPassword;
  const toggle = { label: visible ? t("common.hide") : t("common.show"), onToggle: () => setVisible((v) => !v) };
  const typed = (set: (value: string) => void) => (value: string) => {
    set(value);
    setError(null);
  };

  return (
    <div className="flex flex-col gap-4" data-view="verify">
      <ResetHeading emoji="🔑" title={t("unlock.newPasswordTitle")} subtitle={t("unlock.enterCodeHint")} />
      <AuthCard>
        <form className="flex flex-col gap-3" onSubmit={resetPassword}>
          <label className="flex flex-col gap-1 text-xs text-subtext0">
            {t("unlock.verificationCode")}
            <AuthField
              autoComplete="one-time-code"
              inputMode="numeric"
              className="font-mono tracking-[0.3em]"
              placeholder={t("unlock.codePlaceholder")}
              value={resetCode}
              onChange={(e) => typed(setResetCode)(e.target.value.replace(/\D/g, "").slice(0, 6))}
            />
          </label>
          <label className="flex flex-col gap-1 text-xs text-subtext0">
            {t("unlock.newPasswordTitle")}
            <AuthField
              type={visible ? "text" : "password"}
              autoComplete="new-password"
              placeholder={t("unlock.minChars")}
              value={newPassword}
              toggle={toggle}
              onChange={(e) => typed(setNewPassword)(e.target.value)}
            />
          </label>
          <label className="flex flex-col gap-1 text-xs text-subtext0">
            {t("unlock.confirmPassword")}
            <AuthField
              type={visible ? "text" : "password"}
              autoComplete="new-password"
              placeholder={t("unlock.repeatPassword")}
              value={confirmation}
              invalid={mismatch}
              onChange={(e) => typed(setConfirmation)(e.target.value)}
            />
          </label>
          {factorNeeded && (
            <label className="flex flex-col gap-1 text-xs text-subtext0">
              {t("mfaLogin.title")}
              <AuthField
                data-field="reset-factor-code"
                autoComplete="one-time-code"
                inputMode="numeric"
                className="font-mono tracking-[0.3em]"
                placeholder={t("mfaLogin.placeholder")}
                value={factorCode}
                onChange={(e) => typed(setFactorCode)(e.target.value.replace(/[^\d\s]/g, "").slice(0, 7))}
              />
            </label>
          )}
          <ResetError text={error} />
          <PrimaryButton disabled={busy || resetCode.length !== 6 || newPassword.length < MIN_PASSWORD || confirmation !== newPassword}>
            {busy ? t("unlock.updating") : t("unlock.resetPassword")}
          </PrimaryButton>
          <BackToPassword onBack={onBack} />
        </form>
      </AuthCard>
    </div>
  );
}
