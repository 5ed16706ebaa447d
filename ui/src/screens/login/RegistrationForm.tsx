// The registration tab's first step: e-mail, master password twice and an optional name; its
// button asks for the e-mailed code.

import { useTranslation } from "react-i18next";
import { AuthField } from "../../components/AuthField";
import { PrimaryButton } from "../../components/PrimaryButton";
import { EmailField } from "./EmailField";
import { ErrorLine } from "./ErrorLine";
import type { EmailRef, LoginFlow } from "./useLoginFlow";

export function RegistrationForm({ flow, error, emailRef }: { flow: LoginFlow; error: string | null; emailRef: EmailRef }) {
  const { t } = useTranslation();
  return (
    <form className="flex flex-col gap-3" onSubmit={flow.requestCode} data-form="register">
      <EmailField inputRef={emailRef} value={flow.email} invalid={!!error} onChange={flow.typeEmail} />
      <AuthField
        type={flow.secretType}
        required
        autoComplete="new-password"
        placeholder={t("login.passwordMin")}
        value={flow.password}
        invalid={!!error || flow.mismatch}
        toggle={flow.toggle}
        onChange={(e) => flow.typePassword(e.target.value)}
      />
      <AuthField
        type={flow.secretType}
        required
        autoComplete="new-password"
        placeholder={t("login.confirmPassword")}
        value={flow.confirmation}
        invalid={flow.mismatch}
        onChange={(e) => flow.typeConfirmation(e.target.value)}
      />
      <AuthField autoComplete="name" placeholder={t("login.name")} value={flow.name} onChange={(e) => flow.setName(e.target.value)} />
      <ErrorLine text={error} />
      <PrimaryButton disabled={!flow.canRequestCode}>{flow.busy ? t("login.sendingCode") : t("login.createAccount")}</PrimaryButton>
      <p className="text-center text-xs text-overlay0">{t("login.privacy")}</p>
    </form>
  );
}
