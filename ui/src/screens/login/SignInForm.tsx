// The sign-in tab's form: e-mail and master password, and the way to a recovery code.

import { useTranslation } from "react-i18next";
import { AuthField } from "../../components/AuthField";
import { PrimaryButton } from "../../components/PrimaryButton";
import { EmailField } from "./EmailField";
import { ErrorLine } from "./ErrorLine";
import type { EmailRef, LoginFlow } from "./useLoginFlow";

type Props = {
  flow: LoginFlow;
  error: string | null;
  emailRef: EmailRef;
  /** A word on what just happened (a reset master password), above the fields. */
  notice?: string | null;
};

export function SignInForm({ flow, error, emailRef, notice }: Props) {
  const { t } = useTranslation();
  return (
    <form className="flex flex-col gap-3" onSubmit={flow.signIn} data-form="login">
      {notice && (
        <p className="rounded-lg border border-green/30 bg-green/10 px-3 py-2 text-xs text-green" role="status" data-message="password-reset">
          {notice}
        </p>
      )}
      <EmailField inputRef={emailRef} value={flow.email} invalid={!!error} onChange={flow.typeEmail} />
      <AuthField
        type={flow.secretType}
        required
        autoComplete="current-password"
        placeholder={t("login.password")}
        value={flow.password}
        invalid={!!error}
        toggle={flow.toggle}
        onChange={(e) => flow.typePassword(e.target.value)}
      />
      <ErrorLine text={error} />
      <PrimaryButton disabled={!flow.canSignIn}>{flow.busy ? t("login.connecting") : t("login.signIn")}</PrimaryButton>
      <button type="button" data-link="recover" className="text-xs text-blue hover:text-sapphire" onClick={flow.openRecovery}>
        {t("login.haveRecoveryCode")}
      </button>
    </form>
  );
}
