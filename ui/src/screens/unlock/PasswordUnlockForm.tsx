// The unlock screen's first view: the stored account's face, the master password, and the ways
// out (a forgotten password, another account, a recovery code).

import { useEffect, useRef, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { nativeText } from "../../i18n/nativeMessages";
import { AuthField } from "../../components/AuthField";
import { EmailRow } from "../../components/EmailRow";
import { PrimaryButton } from "../../components/PrimaryButton";
import { useQuietCaret } from "../../hooks/useQuietCaret";

type Props = {
  email: string;
  profile: { avatar: string | null; displayName: string | null };
  /** The password and its visible flag belong to the screen: they outlive a visit to the other views. */
  password: string;
  onPasswordChange: (password: string) => void;
  visible: boolean;
  onToggleVisible: () => void;
  busy: boolean;
  /** The vault hook's unlock failure, drawn as plain text. */
  error: string | null;
  onSubmit: (event: FormEvent) => void;
  onForgot: () => void;
  onOtherAccount: () => void;
  onRecoveryCode: () => void;
};

export function PasswordUnlockForm(props: Props) {
  const { t } = useTranslation();
  const { email, profile, password, visible, busy, error } = props;
  const passwordRef = useRef<HTMLInputElement>(null);
  useEffect(() => passwordRef.current?.focus(), []);
  // The lock screen may stay up for hours: its caret must not keep the window drawing.
  useQuietCaret(passwordRef, true);
  const initial = (profile.displayName || email || "?").charAt(0).toUpperCase();

  return (
    <form className="flex flex-col gap-3" onSubmit={props.onSubmit} data-view="idle">
      <div className="flex flex-col items-center gap-2">
        {profile.avatar ? (
          <img src={profile.avatar} alt="" className="h-16 w-16 rounded-full border-2 border-surface0 object-cover" />
        ) : (
          <div className="flex h-16 w-16 items-center justify-center rounded-full bg-linear-135 from-mauve to-blue text-2xl font-bold text-base">
            {initial}
          </div>
        )}
        <h1 className="text-xl font-semibold">{profile.displayName || "Tolvarium"}</h1>
        <p className="text-sm text-overlay0">{t("unlock.subtitle")}</p>
      </div>
      <EmailRow email={email} />
      <AuthField
        ref={passwordRef}
        type={visible ? "text" : "password"}
        autoComplete="current-password"
        placeholder={t("unlock.password")}
        value={password}
        invalid={!!error}
        toggle={{ label: visible ? t("common.hide") : t("common.show"), onToggle: props.onToggleVisible }}
        onChange={(e) => props.onPasswordChange(e.target.value)}
      />
      {error && <p className="text-xs text-red">{nativeText(error)}</p>}
      <PrimaryButton disabled={!password || busy}>{busy ? t("unlock.unlocking") : t("unlock.unlock")}</PrimaryButton>
      <div className="flex justify-between text-xs">
        <button type="button" data-link="forgot" className="text-blue hover:text-sapphire" onClick={props.onForgot}>
          {t("unlock.forgotPassword")}
        </button>
        <button type="button" data-link="other-account" className="text-overlay0 hover:text-subtext1" onClick={props.onOtherAccount}>
          {t("unlock.otherAccount")}
        </button>
      </div>
      <button type="button" data-link="recovery-code" className="text-xs text-overlay0 hover:text-subtext1" onClick={props.onRecoveryCode}>
        {t("unlock.haveRecoveryCode")}
      </button>
    </form>
  );
}
