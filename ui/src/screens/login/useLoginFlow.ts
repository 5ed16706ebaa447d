// The sign-in screen's forms as one flow: which tab and step are shown, the texts typed into
// them, and what each form's button does. The vault hook does the work and keeps the error; this
// only decides what may be asked of it and when.

import { useState, type FormEvent, type RefObject } from "react";
import { useTranslation } from "react-i18next";

export type LoginTab = "login" | "register";
/** "otp" is the registration's e-mailed-code step; "recover" the sign-in with a recovery code. */
export type LoginMode = "form" | "otp" | "recover";

export type LoginActions = {
  onLogin: (email: string, password: string) => Promise<void>;
  onSendSignupOtp: (email: string) => Promise<boolean>;
  onRegister: (email: string, code: string, password: string, name: string) => Promise<void>;
  clearError: () => void;
};

const MIN_PASSWORD = 8;
const noSpace = (text: string) => text.replace(/\s/g, "");

/** Owns the tab, the step, the e-mail, password, confirmation, name and code, the one visible
 *  flag of password and confirmation, and `busy` while a call to the vault hook runs. The e-mail
 *  and the name outlive a change of tab; password, confirmation and code do not. Typing into the
 *  e-mail, password, confirmation or code calls `clearError`; the name does not. */
export function useLoginFlow({ onLogin, onSendSignupOtp, onRegister, clearError }: LoginActions, initialEmail = "") {
  const { t } = useTranslation();
  const [tab, setTab] = useState<LoginTab>("login");
  const [mode, setMode] = useState<LoginMode>("form");
  const [email, setEmail] = useState(initialEmail);
  const [password, setPassword] = useState("");
  const [confirmation, setConfirmation] = useState("");
  const [name, setName] = useState("");
  const [code, setCode] = useState("");
  const [visible, setVisible] = useState(false);
  const [busy, setBusy] = useState(false);

  const trimmedEmail = email.trim();
  const typed = (set: (value: string) => void) => (value: string) => {
    set(value);
    clearError();
  };

  const run = async (work: () => Promise<void>) => {
    setBusy(true);
    try {
      await work();
    } finally {
      setBusy(false);
    }
  };

  // A disabled button also keeps the Enter key from submitting its form.
  const canSignIn = !busy && trimmedEmail !== "" && password !== "";
  const canRequestCode = !busy && trimmedEmail !== "" && password.length >= MIN_PASSWORD && confirmation === password;
  const canConfirmCode = !busy && noSpace(code).length >= 6;

  const submitted = (work: () => Promise<void>, allowed: boolean) => (event: FormEvent) => {
    event.preventDefault();
    if (allowed) void run(work);
  };

  return {
    tab,
    mode,
    email,
    password,
    confirmation,
    name,
    code,
    busy,
    trimmedEmail,
    canSignIn,
    canRequestCode,
    canConfirmCode,
    /** The password field's type and its show/hide toggle, shared by password and confirmation. */
    secretType: visible ? "text" : "password",
    toggle: { label: visible ? t("login.hide") : t("login.show"), onToggle: () => setVisible((v) => !v) },
    /** True while the confirmation is typed and differs from the password. */
    mismatch: confirmation !== "" && confirmation !== password,
    setEmail,
    typeEmail: typed(setEmail),
    typePassword: typed(setPassword),
    typeConfirmation: typed(setConfirmation),
    typeCode: (value: string) => typed(setCode)(value.replace(/[^\d\s]/g, "")),
    setName,
    switchTab: (next: LoginTab) => {
      setTab(next);
      setMode("form");
      clearError();
      setPassword("");
      setConfirmation("");
      setCode("");
    },
    signIn: submitted(() => onLogin(trimmedEmail, password), canSignIn),
    requestCode: submitted(async () => {
      if (await onSendSignupOtp(trimmedEmail)) {
        setMode("otp");
        setCode("");
        clearError();
      }
    }, canRequestCode),
    confirmCode: submitted(() => onRegister(trimmedEmail, noSpace(code), password, name.trim()), canConfirmCode),
    resendCode: () =>
      void run(async () => {
        clearError();
        await onSendSignupOtp(trimmedEmail);
      }),
    openRecovery: () => {
      setMode("recover");
      clearError();
    },
    /** Back to the tab's form: from the code step (which clears the error) or from recovery. */
    backFromCode: () => {
      setMode("form");
      clearError();
    },
    leaveRecovery: () => setMode("form"),
  };
}

export type LoginFlow = ReturnType<typeof useLoginFlow>;
/** The e-mail field's element, which the screen focuses when a form is shown. */
export type EmailRef = RefObject<HTMLInputElement | null>;
