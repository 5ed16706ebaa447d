// The e-mail field that the sign-in, registration and recovery forms share: an e-mail input the
// web view checks before the form's own step runs.

import { useTranslation } from "react-i18next";
import { AuthField } from "../../components/AuthField";
import type { EmailRef } from "./useLoginFlow";

export function EmailField(props: { inputRef: EmailRef; value: string; invalid: boolean; onChange: (value: string) => void }) {
  const { t } = useTranslation();
  return (
    <AuthField
      ref={props.inputRef}
      type="email"
      required
      autoComplete="email"
      placeholder={t("login.email")}
      value={props.value}
      invalid={props.invalid}
      onChange={(e) => props.onChange(e.target.value)}
    />
  );
}
