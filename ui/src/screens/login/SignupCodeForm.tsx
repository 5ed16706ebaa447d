// The registration's second step: the six-digit code e-mailed to the new account, which may be
// typed as two groups of three.

import { useEffect, useRef } from "react";
import { useTranslation } from "react-i18next";
import { AuthField } from "../../components/AuthField";
import { PrimaryButton } from "../../components/PrimaryButton";
import { ErrorLine } from "./ErrorLine";
import type { LoginFlow } from "./useLoginFlow";

export function SignupCodeForm({ flow, error }: { flow: LoginFlow; error: string | null }) {
  const { t } = useTranslation();
  const codeRef = useRef<HTMLInputElement>(null);
  useEffect(() => codeRef.current?.focus(), []);
  return (
    <form className="flex flex-col gap-3" onSubmit={flow.confirmCode} data-form="otp">
      <p className="text-center text-xs text-subtext0">
        {t("login.codeSentTo")}
        <br />
        <span className="text-text">{flow.email}</span>
      </p>
      <AuthField
        ref={codeRef}
        inputMode="numeric"
        maxLength={7}
        placeholder={t("mfaLogin.placeholder")}
        className="text-center text-lg tracking-[0.4em]"
        value={flow.code}
        invalid={!!error}
        onChange={(e) => flow.typeCode(e.target.value)}
      />
      <ErrorLine text={error} />
      <PrimaryButton disabled={!flow.canConfirmCode}>{flow.busy ? t("login.verifying") : t("login.verifyCode")}</PrimaryButton>
      <div className="flex justify-between text-xs">
        <button type="button" className="text-overlay0 hover:text-subtext1" onClick={flow.backFromCode}>
          {t("common.back")}
        </button>
        <button type="button" className="text-blue hover:text-sapphire disabled:opacity-50" disabled={flow.busy} onClick={flow.resendCode}>
          {t("login.resendCode")}
        </button>
      </div>
    </form>
  );
}
