// The unlock screen: opens the stored account's vault with the master password; from it the user
// resets a forgotten master password with an e-mailed code, unlocks with a local recovery code,
// or switches to another account. Unlock failures are the vault hook's error; the reset and
// recovery views keep their own. Every native text is drawn as plain text.

import { useEffect, useRef, useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { nativeText } from "../../i18n/nativeMessages";
import { api } from "../../api";
import { AuthCard } from "../../components/AuthCard";
import { AuthField } from "../../components/AuthField";
import { EmailRow } from "../../components/EmailRow";
import { PrimaryButton } from "../../components/PrimaryButton";
import { useQuietCaret } from "../../hooks/useQuietCaret";
import { RecoveryCodeUnlock } from "./RecoveryCodeUnlock";

type Props = {
  email: string;
  onSubmit: (password: string) => Promise<void>;
  /** Opens the vault with a recovery code (rejects with the native text). */
  onRecoveryCode: (code: string) => Promise<void>;
  onLogout: () => Promise<void>;
  onReset: () => Promise<void>;
  error: string | null;
  clearError: () => void;
};

type View = "idle" | "sent" | "verify" | "recover-code";

const CODE_SENT_PAUSE_MS = 1800;
// The native answer of a reset that needs the account's second factor before it changes anything.
const NEEDS_FACTOR = "Introduce el código de tu aplicación de autenticación";
const MIN_PASSWORD = 8;

export function UnlockScreen({ email, onSubmit, onRecoveryCode, onLogout, onReset, error, clearError }: Props) {
  const { t } = useTranslation();
  const [view, setView] = useState<View>("idle");
  const [password, setPassword] = useState("");
  const [visible, setVisible] = useState(false);
  const [busy, setBusy] = useState(false);
  const [avatar, setAvatar] = useState<string | null>(null);
  const [displayName, setDisplayName] = useState<string | null>(null);
  const [resetCode, setResetCode] = useState("");
  const [newPassword, setNewPassword] = useState("");
  const [confirmation, setConfirmation] = useState("");
  const [newVisible, setNewVisible] = useState(false);
  const [localError, setLocalError] = useState<string | null>(null);
  const [localBusy, setLocalBusy] = useState(false);
  const [confirmWord, setConfirmWord] = useState("");
  // The account has a second factor: the reset goes on only with its code.
  const [factorNeeded, setFactorNeeded] = useState(false);
  const [factorCode, setFactorCode] = useState("");
  const passwordRef = useRef<HTMLInputElement>(null);
  const live = useRef(true);

  useEffect(() => {
    live.current = true;
    api.getStoredAvatar().then((url) => live.current && setAvatar(url), () => {});
    api.getVaultSetting("display_name").then((name) => live.current && setDisplayName(name), () => {});
    return () => {
      live.current = false;
    };
  }, []);

  useEffect(() => {
    if (view === "idle") passwordRef.current?.focus();
  }, [view]);
  // The lock screen may stay up for hours: its caret must not keep the window drawing.
  useQuietCaret(passwordRef, view === "idle");

  const back = () => {
    setView("idle");
    setResetCode("");
    setNewPassword("");
    setConfirmation("");
    setConfirmWord("");
    setFactorNeeded(false);
    setFactorCode("");
    setLocalError(null);
  };

  const unlock = async (event: FormEvent) => {
    event.preventDefault();
    if (!password || busy) return;
    setBusy(true);
    try {
      await onSubmit(password);
    } finally {
      if (live.current) setBusy(false);
    }
  };

  // A reset deletes every entry of the account: nothing is asked of the backend until the person
  // has read that and typed the word.
  const lossConfirmed = confirmWord.trim().toLocaleUpperCase() === t("forgotReset.confirmWord").toLocaleUpperCase();

  const sendCode = async () => {
    if (!lossConfirmed) return;
    setLocalError(null);
    setLocalBusy(true);
    try {
      await api.cloudForgotPassword(email);
      await new Promise((resolve) => setTimeout(resolve, CODE_SENT_PAUSE_MS));
      if (live.current) setView("verify");
    } catch (thrown) {
      if (live.current) setLocalError(String(thrown));
    } finally {
      if (live.current) setLocalBusy(false);
    }
  };

  const resetPassword = async (event: FormEvent) => {
    event.preventDefault();
    if (newPassword.length < MIN_PASSWORD) return setLocalError(t("unlock.errorMinChars"));
    if (confirmation !== newPassword) return setLocalError(t("unlock.errorMismatch"));
    const otp = resetCode.replace(/\s/g, "");
    if (otp.length < 6) return setLocalError(t("unlock.errorCode"));
    const factor = factorCode.replace(/\s/g, "");
    if (factorNeeded && factor.length < 6) return setLocalError(NEEDS_FACTOR);
    setLocalBusy(true);
    try {
      await api.cloudResetPassword(email, otp, newPassword, factorNeeded ? factor : undefined);
      await onReset();
    } catch (thrown) {
      const text = String(thrown);
      if (text === NEEDS_FACTOR) setFactorNeeded(true);
      if (live.current) setLocalError(text);
    } finally {
      if (live.current) setLocalBusy(false);
    }
  };

  const localErrorLine = localError ? <p className="text-xs text-red">{nativeText(localError)}</p> : null;
  const emailRow = <EmailRow email={email} />;
  const heading = (emoji: string, title: string, subtitle: string) => (
    <div className="flex flex-col items-center gap-1 text-center">
      <div className="text-4xl">{emoji}</div>
      <h1 className="text-lg font-semibold">{title}</h1>
      <p className="text-xs text-overlay0">{subtitle}</p>
    </div>
  );
  const backButton = (
    <button type="button" data-link="back" className="text-xs text-overlay0 hover:text-subtext1" onClick={back}>
      {t("common.back")}
    </button>
  );

  let content;
  if (view === "recover-code") {
    content = <RecoveryCodeUnlock onCancel={back} onRecover={onRecoveryCode} />;
  } else if (view === "sent") {
    content = (
      <div className="flex flex-col gap-4" data-view="sent">
        {heading("⚠️", t("forgotReset.title"), t("forgotReset.subtitle"))}
        <AuthCard className="flex flex-col gap-3">
          {emailRow}
          <div className="flex flex-col gap-1 rounded-lg border border-red/40 bg-red/10 p-3" data-warning="reset-loss">
            <p className="text-sm font-semibold text-red">{t("forgotReset.loss")}</p>
            <p className="text-xs text-subtext0">{t("forgotReset.lossDetail")}</p>
          </div>
          <button type="button" data-link="reset-use-code" className="text-left text-xs text-blue hover:text-sapphire" onClick={() => setView("recover-code")}>
            {t("forgotReset.tryCode")}
          </button>
          <p className="text-xs text-subtext0">{t("forgotReset.otherDevice")}</p>
          <p className="text-xs text-subtext0">{t("unlock.recoverInfo")}</p>
          <label className="flex flex-col gap-1 text-xs text-subtext0">
            {t("forgotReset.confirmLabel", { word: t("forgotReset.confirmWord") })}
            <AuthField
              data-field="reset-confirm-word"
              autoComplete="off"
              spellCheck={false}
              value={confirmWord}
              onChange={(e) => setConfirmWord(e.target.value)}
            />
          </label>
          {localErrorLine}
          <PrimaryButton type="button" disabled={localBusy || !lossConfirmed} onClick={() => void sendCode()}>
            {localBusy ? t("unlock.sending") : t("unlock.sendCode")}
          </PrimaryButton>
          {backButton}
        </AuthCard>
      </div>
    );
  } else if (view === "verify") {
    const mismatch = confirmation !== "" && confirmation !== newPassword;
    const newToggle = { label: newVisible ? t("common.hide") : t("common.show"), onToggle: () => setNewVisible((v) => !v) };
    const typed = (set: (value: string) => void) => (value: string) => {
      set(value);
      setLocalError(null);
    };
    content = (
      <div className="flex flex-col gap-4" data-view="verify">
        {heading("🔑", t("unlock.newPasswordTitle"), t("unlock.enterCodeHint"))}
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
                type={newVisible ? "text" : "password"}
                autoComplete="new-password"
                placeholder={t("unlock.minChars")}
                value={newPassword}
                toggle={newToggle}
                onChange={(e) => typed(setNewPassword)(e.target.value)}
              />
            </label>
            <label className="flex flex-col gap-1 text-xs text-subtext0">
              {t("unlock.confirmPassword")}
              <AuthField
                type={newVisible ? "text" : "password"}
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
            {localErrorLine}
            <PrimaryButton disabled={localBusy || resetCode.length !== 6 || newPassword.length < MIN_PASSWORD || confirmation !== newPassword}>
              {localBusy ? t("unlock.updating") : t("unlock.resetPassword")}
            </PrimaryButton>
            {backButton}
          </form>
        </AuthCard>
      </div>
    );
  } else {
    const initial = (displayName || email || "?").charAt(0).toUpperCase();
    content = (
      <form className="flex flex-col gap-3" onSubmit={unlock} data-view="idle">
        <div className="flex flex-col items-center gap-2">
          {avatar ? (
            <img src={avatar} alt="" className="h-16 w-16 rounded-full border-2 border-surface0 object-cover" />
          ) : (
            <div className="flex h-16 w-16 items-center justify-center rounded-full bg-linear-135 from-mauve to-blue text-2xl font-bold text-base">
              {initial}
            </div>
          )}
          <h1 className="text-xl font-semibold">{displayName || "Tolvarium"}</h1>
          <p className="text-sm text-overlay0">{t("unlock.subtitle")}</p>
        </div>
        {emailRow}
        <AuthField
          ref={passwordRef}
          type={visible ? "text" : "password"}
          autoComplete="current-password"
          placeholder={t("unlock.password")}
          value={password}
          invalid={!!error}
          toggle={{ label: visible ? t("common.hide") : t("common.show"), onToggle: () => setVisible((v) => !v) }}
          onChange={(e) => {
            setPassword(e.target.value);
            clearError();
          }}
        />
        {error && <p className="text-xs text-red">{nativeText(error)}</p>}
        <PrimaryButton disabled={!password || busy}>{busy ? t("unlock.unlocking") : t("unlock.unlock")}</PrimaryButton>
        <div className="flex justify-between text-xs">
          <button type="button" data-link="forgot" className="text-blue hover:text-sapphire" onClick={() => setView("sent")}>
            {t("unlock.forgotPassword")}
          </button>
          <button type="button" data-link="other-account" className="text-overlay0 hover:text-subtext1" onClick={() => void onLogout()}>
            {t("unlock.otherAccount")}
          </button>
        </div>
        <button type="button" data-link="recovery-code" className="text-xs text-overlay0 hover:text-subtext1" onClick={() => setView("recover-code")}>
          {t("unlock.haveRecoveryCode")}
        </button>
      </form>
    );
  }

  return (
    <div className="flex h-full items-center justify-center bg-base" data-screen="unlock">
      <div className="w-[20rem]">{content}</div>
    </div>
  );
}
