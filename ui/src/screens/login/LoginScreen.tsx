// The sign-in screen: e-mail and master password, account creation with an e-mailed code,
// sign-in with a recovery code, and the browser sign-in. It never switches screens itself: it
// calls the vault hook's actions and shows the hook's error; only the recovery step calls the
// native side directly. Every native text is drawn as plain text.

import { useEffect, useRef } from "react";
import { useTranslation } from "react-i18next";
import { AuthCard } from "../../components/AuthCard";
import { BrowserSignInChoices, BrowserSignInWait, useBrowserSignIn } from "./BrowserSignIn";
import { RecoveryCodeSignIn } from "./RecoveryCodeSignIn";
import { RegistrationForm } from "./RegistrationForm";
import { SignInForm } from "./SignInForm";
import { SignupCodeForm } from "./SignupCodeForm";
import { useLoginFlow, type LoginActions, type LoginTab } from "./useLoginFlow";

type Props = LoginActions & {
  /** Signs in with the master password a recovery code gave back, to be shown once the vault opens. */
  onRecoveredLogin?: (email: string, password: string) => Promise<void>;
  onOAuthLogin: (provider: string) => Promise<void>;
  /** Ends the wait for the browser sign-in; `onOAuthLogin` then resolves at once. */
  onCancelOAuthLogin: () => void;
  error: string | null;
  /** Set right after a master-password reset: the address, filled in, and a word that it worked. */
  passwordResetFor?: string | null;
};

/** Draws the tab and step that `useLoginFlow` holds; the recovery form and the browser sign-in
 *  own their own state. */
export default function LoginScreen({ onRecoveredLogin, onOAuthLogin, onCancelOAuthLogin, error, passwordResetFor, ...actions }: Props) {
  const { t } = useTranslation();
  const flow = useLoginFlow(actions, passwordResetFor ?? "");
  const browser = useBrowserSignIn(onOAuthLogin, actions.clearError);
  const emailRef = useRef<HTMLInputElement>(null);
  const { tab, mode } = flow;

  // The code step focuses its own field.
  useEffect(() => {
    if (mode !== "otp") emailRef.current?.focus();
  }, [tab, mode]);

  let body;
  if (mode === "recover") {
    body = (
      <RecoveryCodeSignIn emailRef={emailRef} email={flow.email} setEmail={flow.setEmail}
        onRecovered={onRecoveredLogin ?? actions.onLogin} onLeave={flow.leaveRecovery} />
    );
  } else if (tab === "login") {
    body = <SignInForm flow={flow} error={error} emailRef={emailRef} notice={passwordResetFor ? t("signInAfterReset.done") : null} />;
  } else if (mode === "form") {
    body = <RegistrationForm flow={flow} error={error} emailRef={emailRef} />;
  } else {
    body = <SignupCodeForm flow={flow} error={error} />;
  }

  const tabButton = (which: LoginTab, label: string) => (
    <button
      type="button"
      data-tab={which}
      onClick={() => flow.switchTab(which)}
      className={`flex-1 border-b-2 pb-2 text-sm font-medium ${
        tab === which ? "border-mauve text-mauve" : "border-transparent text-overlay0 hover:text-subtext1"
      }`}
    >
      {label}
    </button>
  );

  return (
    <div className="flex h-full items-center justify-center bg-base" data-screen="login">
      <div className="flex w-[21rem] flex-col gap-5">
        <div className="flex flex-col items-center gap-1">
          <div className="text-4xl">🔐</div>
          <h1 className="text-2xl font-semibold">{t("common.appName")}</h1>
          <p className="text-sm text-overlay0">{t("app.tagline")}</p>
        </div>
        <AuthCard className="flex flex-col gap-4">
          <div className="flex">
            {tabButton("login", t("login.signIn"))}
            {tabButton("register", t("login.createAccount"))}
          </div>
          {body}
        </AuthCard>
        {mode === "form" && (
          <BrowserSignInChoices disabled={browser.provider !== null || flow.busy} onGoogle={() => void browser.start("google")} />
        )}
      </div>
      {browser.provider !== null && <BrowserSignInWait onCancel={onCancelOAuthLogin} />}
    </div>
  );
}
