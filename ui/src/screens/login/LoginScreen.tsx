// The sign-in screen: e-mail and master password, account creation with an e-mailed code,
// sign-in with a recovery code, and the browser sign-in. It never switches screens itself: it
// calls the vault hook's actions and shows the hook's error; only the recovery step calls the
// native side directly. Every native text is drawn as plain text.

import { useEffect, useRef, useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { nativeText } from "../../i18n/nativeMessages";
import { api } from "../../api";
import { AuthCard } from "../../components/AuthCard";
import { AuthField } from "../../components/AuthField";
import { PrimaryButton } from "../../components/PrimaryButton";
import { GoogleMark } from "./GoogleMark";

type Props = {
  onLogin: (email: string, password: string) => Promise<void>;
  /** Signs in with the master password a recovery code gave back, to be shown once the vault opens. */
  onRecoveredLogin?: (email: string, password: string) => Promise<void>;
  onSendSignupOtp: (email: string) => Promise<boolean>;
  onRegister: (email: string, code: string, password: string, name: string) => Promise<void>;
  onOAuthLogin: (provider: string) => Promise<void>;
  /** Ends the wait for the browser sign-in; `onOAuthLogin` then resolves at once. */
  onCancelOAuthLogin: () => void;
  error: string | null;
  clearError: () => void;
};

type Tab = "login" | "register";
type Mode = "form" | "otp" | "recover";

const MIN_PASSWORD = 8;
const noSpace = (text: string) => text.replace(/\s/g, "");

export default function LoginScreen({ onLogin, onRecoveredLogin, onSendSignupOtp, onRegister, onOAuthLogin, onCancelOAuthLogin, error, clearError }: Props) {
  const { t } = useTranslation();
  const [tab, setTab] = useState<Tab>("login");
  const [mode, setMode] = useState<Mode>("form");
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [confirmation, setConfirmation] = useState("");
  const [name, setName] = useState("");
  const [code, setCode] = useState("");
  const [visible, setVisible] = useState(false);
  const [busy, setBusy] = useState(false);
  const [provider, setProvider] = useState<string | null>(null);
  const [recoveryCode, setRecoveryCode] = useState("");
  const [recoveryError, setRecoveryError] = useState<string | null>(null);
  const [recovering, setRecovering] = useState(false);
  const emailRef = useRef<HTMLInputElement>(null);
  const codeRef = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (mode === "otp") codeRef.current?.focus();
    else emailRef.current?.focus();
  }, [tab, mode]);

  const trimmedEmail = email.trim();
  const mismatch = confirmation !== "" && confirmation !== password;
  const toggle = { label: visible ? t("login.hide") : t("login.show"), onToggle: () => setVisible((v) => !v) };
  const secretType = visible ? "text" : "password";

  const typed = (set: (value: string) => void) => (value: string) => {
    set(value);
    clearError();
  };

  const switchTab = (next: Tab) => {
    setTab(next);
    setMode("form");
    clearError();
    setPassword("");
    setConfirmation("");
    setCode("");
  };

  const run = async (work: () => Promise<void>) => {
    setBusy(true);
    try {
      await work();
    } finally {
      setBusy(false);
    }
  };

  const signIn = (event: FormEvent) => {
    event.preventDefault();
    if (!trimmedEmail || !password || busy) return;
    void run(() => onLogin(trimmedEmail, password));
  };

  const requestCode = (event: FormEvent) => {
    event.preventDefault();
    if (!trimmedEmail || password.length < MIN_PASSWORD || confirmation !== password || busy) return;
    void run(async () => {
      if (await onSendSignupOtp(trimmedEmail)) {
        setMode("otp");
        setCode("");
        clearError();
      }
    });
  };

  const confirmCode = (event: FormEvent) => {
    event.preventDefault();
    const digits = noSpace(code);
    if (digits.length < 6 || busy) return;
    void run(() => onRegister(trimmedEmail, digits, password, name.trim()));
  };

  const resendCode = () =>
    void run(async () => {
      clearError();
      await onSendSignupOtp(trimmedEmail);
    });

  const google = async () => {
    setProvider("google");
    clearError();
    try {
      await onOAuthLogin("google");
    } finally {
      setProvider(null);
    }
  };

  const openRecovery = () => {
    setMode("recover");
    clearError();
    setRecoveryError(null);
  };

  const leaveRecovery = () => {
    setMode("form");
    setRecoveryError(null);
    setRecoveryCode("");
  };

  const recover = async (event: FormEvent) => {
    event.preventDefault();
    const trimmedCode = recoveryCode.trim();
    if (!trimmedEmail || !trimmedCode || recovering) return;
    setRecovering(true);
    setRecoveryError(null);
    try {
      const masterPassword = await api.recoveryUnlockRemote(trimmedEmail, trimmedCode);
      setRecoveryCode("");
      setMode("form");
      await (onRecoveredLogin ?? onLogin)(trimmedEmail, masterPassword);
    } catch (thrown) {
      setRecoveryError(String(thrown));
    } finally {
      setRecovering(false);
    }
  };

  const errorLine = (text: string | null) => (text ? <p className="text-xs text-red">{nativeText(text)}</p> : null);

  const emailField = (
    <AuthField
      ref={emailRef}
      type="email"
      required
      autoComplete="email"
      placeholder={t("login.email")}
      value={email}
      invalid={!!error && mode !== "recover"}
      onChange={(e) => (mode === "recover" ? (setEmail(e.target.value), setRecoveryError(null)) : typed(setEmail)(e.target.value))}
    />
  );

  let body;
  if (mode === "recover") {
    body = (
      <form className="flex flex-col gap-3" onSubmit={recover} data-form="recover">
        <p className="text-xs text-subtext0">{t("login.recoverDesc")}</p>
        {emailField}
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
        {errorLine(recoveryError)}
        <PrimaryButton disabled={recovering || !trimmedEmail || recoveryCode.trim().length < 8}>
          {recovering ? t("login.recovering") : t("login.recoverBtn")}
        </PrimaryButton>
        <button type="button" className="text-xs text-overlay0 hover:text-subtext1" onClick={leaveRecovery}>
          {t("common.back")}
        </button>
      </form>
    );
  } else if (tab === "login") {
    body = (
      <form className="flex flex-col gap-3" onSubmit={signIn} data-form="login">
        {emailField}
        <AuthField
          type={secretType}
          required
          autoComplete="current-password"
          placeholder={t("login.password")}
          value={password}
          invalid={!!error}
          toggle={toggle}
          onChange={(e) => typed(setPassword)(e.target.value)}
        />
        {errorLine(error)}
        <PrimaryButton disabled={busy || !trimmedEmail || !password}>{busy ? t("login.connecting") : t("login.signIn")}</PrimaryButton>
        <button type="button" data-link="recover" className="text-xs text-blue hover:text-sapphire" onClick={openRecovery}>
          {t("login.haveRecoveryCode")}
        </button>
      </form>
    );
  } else if (mode === "form") {
    body = (
      <form className="flex flex-col gap-3" onSubmit={requestCode} data-form="register">
        {emailField}
        <AuthField
          type={secretType}
          required
          autoComplete="new-password"
          placeholder={t("login.passwordMin")}
          value={password}
          invalid={!!error || mismatch}
          toggle={toggle}
          onChange={(e) => typed(setPassword)(e.target.value)}
        />
        <AuthField
          type={secretType}
          required
          autoComplete="new-password"
          placeholder={t("login.confirmPassword")}
          value={confirmation}
          invalid={mismatch}
          onChange={(e) => typed(setConfirmation)(e.target.value)}
        />
        <AuthField autoComplete="name" placeholder={t("login.name")} value={name} onChange={(e) => setName(e.target.value)} />
        {errorLine(error)}
        <PrimaryButton disabled={busy || !trimmedEmail || password.length < MIN_PASSWORD || confirmation !== password}>
          {busy ? t("login.sendingCode") : t("login.createAccount")}
        </PrimaryButton>
        <p className="text-center text-xs text-overlay0">{t("login.privacy")}</p>
      </form>
    );
  } else {
    body = (
      <form className="flex flex-col gap-3" onSubmit={confirmCode} data-form="otp">
        <p className="text-center text-xs text-subtext0">
          {t("login.codeSentTo")}
          <br />
          <span className="text-text">{email}</span>
        </p>
        <AuthField
          ref={codeRef}
          inputMode="numeric"
          maxLength={7}
          placeholder={t("mfaLogin.placeholder")}
          className="text-center text-lg tracking-[0.4em]"
          value={code}
          invalid={!!error}
          onChange={(e) => typed(setCode)(e.target.value.replace(/[^\d\s]/g, ""))}
        />
        {errorLine(error)}
        <PrimaryButton disabled={busy || noSpace(code).length < 6}>{busy ? t("login.verifying") : t("login.verifyCode")}</PrimaryButton>
        <div className="flex justify-between text-xs">
          <button
            type="button"
            className="text-overlay0 hover:text-subtext1"
            onClick={() => {
              setMode("form");
              clearError();
            }}
          >
            {t("common.back")}
          </button>
          <button type="button" className="text-blue hover:text-sapphire disabled:opacity-50" disabled={busy} onClick={resendCode}>
            {t("login.resendCode")}
          </button>
        </div>
      </form>
    );
  }

  const tabButton = (which: Tab, label: string) => (
    <button
      type="button"
      data-tab={which}
      onClick={() => switchTab(which)}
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
          <div className="flex flex-col gap-3">
            <div className="flex items-center gap-3 text-xs text-overlay0">
              <div className="h-px flex-1 bg-surface0" />
              {t("oauth.orContinueWith")}
              <div className="h-px flex-1 bg-surface0" />
            </div>
            <button
              type="button"
              disabled={provider !== null || busy}
              onClick={() => void google()}
              className="flex items-center justify-center gap-2 rounded-[10px] border border-surface0 bg-mantle py-2.5 text-sm hover:border-surface1 disabled:cursor-not-allowed disabled:opacity-50"
            >
              <GoogleMark />
              Google
            </button>
          </div>
        )}
      </div>
      {provider !== null && (
        <div className="fixed inset-0 flex items-center justify-center bg-base/80" data-overlay="oauth">
          <AuthCard className="flex w-[21rem] flex-col items-center gap-2 text-center">
            <div className="animate-pulse text-4xl">🌐</div>
            <div className="font-semibold">{t("oauth.waitingBrowser")}</div>
            <div className="text-xs text-overlay0">{t("oauth.waitingDesc")}</div>
            <button type="button" autoFocus data-action="cancel-oauth" onClick={onCancelOAuthLogin}
              className="mt-2 rounded-[10px] border border-surface0 px-4 py-1.5 text-sm text-subtext1 hover:border-surface1 hover:text-text">
              {t("common.cancel")}
            </button>
          </AuthCard>
        </div>
      )}
    </div>
  );
}
