// Signing in with a recovery code when the master password is forgotten: the backend answers
// the account's master password for the e-mail and one unspent code, and the sign-in goes on
// with it as if it had been typed.

import { useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { api } from "../../api";
import { AuthField } from "../../components/AuthField";
import { PrimaryButton } from "../../components/PrimaryButton";
import { EmailField } from "./EmailField";
import { ErrorLine } from "./ErrorLine";
import type { EmailRef } from "./useLoginFlow";

type Props = {
  emailRef: EmailRef;
  /** The e-mail is the screen's: it stays when the user goes back to the sign-in form. */
  email: string;
  setEmail: (email: string) => void;
  /** Signs in with the master password the code gave back. */
  onRecovered: (email: string, masterPassword: string) => Promise<void>;
  /** Back to the sign-in form: by the back control, or once the code was accepted. */
  onLeave: () => void;
};

/** Owns the code, the recovery's own error (typing into either field clears it) and
 *  `recovering`. A refused code keeps the form and the code for correction; the sign-in that
 *  follows an accepted code reports its failure through the vault hook's error instead. */
export function RecoveryCodeSignIn({ emailRef, email, setEmail, onRecovered, onLeave }: Props) {
  const { t } = useTranslation();
  const [recoveryCode, setRecoveryCode] = useState("");
  const [recoveryError, setRecoveryError] = useState<string | null>(null);
  const [recovering, setRecovering] = useState(false);
  const trimmedEmail = email.trim();

  const recover = async (event: FormEvent) => {
    event.preventDefault();
    const trimmedCode = recoveryCode.trim();
    if (!trimmedEmail || !trimmedCode || recovering) return;
    setRecovering(true);
    setRecoveryError(null);
    try {
      const masterPassword = await api.recoveryUnlockRemote(trimmedEmail, trimmedCode);
      setRecoveryCode("");
      onLeave();
      await onRecovered(trimmedEmail, masterPassword);
    } catch (thrown) {
      setRecoveryError(String(thrown));
    } finally {
      setRecovering(false);
    }
  };

  return (
    <form className="flex flex-col gap-3" onSubmit={recover} data-form="recover">
      <p className="text-xs text-subtext0">{t("login.recoverDesc")}</p>
      <EmailField
        inputRef={emailRef}
        value={email}
        invalid={false}
        onChange={(value) => {
          setEmail(value);
          setRecoveryError(null);
        }}
      />
      <AuthField
        required
        autoCapitalize="characters"
        spellCheck={false}
        autoComplete="off"
        className="font-mono"
        placeholder="XXXX-XXXX-XXXX-XXXX-XXXX-XXXX"
        value={recoveryCode}
        invalid={!!recoveryError}
        onChange={(e) => {
          setRecoveryCode(e.target.value);
          setRecoveryError(null);
        }}
      />
      <ErrorLine text={recoveryError} />
      <PrimaryButton disabled={recovering || !trimmedEmail || recoveryCode.trim().length < 8}>
        {recovering ? t("login.recovering") : t("login.recoverBtn")}
      </PrimaryButton>
      <button type="button" className="text-xs text-overlay0 hover:text-subtext1" onClick={onLeave}>
        {t("common.back")}
      </button>
    </form>
  );
}
