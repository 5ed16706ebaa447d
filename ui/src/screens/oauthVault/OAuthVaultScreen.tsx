// After a browser sign-in: first shows the e-mail of the account the browser came back with and
// asks the user to confirm it (any program on the machine can send a browser of another account
// back to the callback), then asks the vault password of an account that has a vault, or
// creates the vault (password, confirmation, optional name) of one that has none. The confirmed
// e-mail goes with the password: the native side opens nothing for an account the user did not
// confirm. Failures are the vault hook's error, drawn as plain text.

import { useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { AuthCard } from "../../components/AuthCard";
import { AuthField } from "../../components/AuthField";
import { EmailRow } from "../../components/EmailRow";
import { PrimaryButton } from "../../components/PrimaryButton";

type Props = {
  email: string;
  hasVault: boolean;
  onSubmit: (vaultPassword: string, name: string, confirmedEmail: string) => Promise<void>;
  onCancel: () => void;
  error: string | null;
  clearError: () => void;
};

const MIN_PASSWORD = 8;

export function OAuthVaultScreen({ email, hasVault, onSubmit, onCancel, error, clearError }: Props) {
  const { t } = useTranslation();
  const [password, setPassword] = useState("");
  const [confirmation, setConfirmation] = useState("");
  const [name, setName] = useState("");
  const [visible, setVisible] = useState(false);
  const [busy, setBusy] = useState(false);
  const [confirmed, setConfirmed] = useState(false);
  const mismatch = confirmation !== "" && confirmation !== password;
  const ready = hasVault ? password !== "" : password.length >= MIN_PASSWORD && confirmation === password;

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!ready || busy) return;
    setBusy(true);
    try {
      await onSubmit(password, hasVault ? "" : name.trim(), email);
    } finally {
      setBusy(false);
    }
  };

  const typed = (set: (value: string) => void) => (value: string) => {
    set(value);
    clearError();
  };

  if (!confirmed) {
    return (
      <div className="flex h-full items-center justify-center bg-base" data-screen="oauth-vault" data-step="confirm">
        <div className="flex w-[21rem] flex-col gap-4">
          <div className="flex flex-col items-center gap-1 text-center">
            <div className="text-4xl">👤</div>
            <h1 className="text-lg font-semibold">{t("oauth.confirm.title")}</h1>
            <p className="text-xs text-overlay0">{t("oauth.confirm.desc")}</p>
          </div>
          <AuthCard className="flex flex-col gap-3">
            {/* Whole, never cut short: the part that tells two addresses apart may be the end. */}
            <p className="break-all rounded-[10px] bg-base px-3 py-2 text-center text-sm font-semibold text-text" data-confirm-email>
              {email}
            </p>
            <p className="text-xs text-yellow">{t("oauth.confirm.warning")}</p>
            <PrimaryButton type="button" autoFocus onClick={() => setConfirmed(true)}>
              {t("oauth.confirm.yes")}
            </PrimaryButton>
          </AuthCard>
          <button type="button" className="text-xs text-overlay0 hover:text-subtext1" onClick={onCancel}>
            {t("oauth.confirm.no")}
          </button>
        </div>
      </div>
    );
  }

  return (
    <div className="flex h-full items-center justify-center bg-base" data-screen="oauth-vault" data-step="password">
      <div className="flex w-[21rem] flex-col gap-4">
        <div className="flex flex-col items-center gap-1 text-center">
          <div className="text-4xl">🔐</div>
          <h1 className="text-lg font-semibold">{hasVault ? t("oauth.vault.unlockTitle") : t("oauth.vault.setupTitle")}</h1>
          <p className="text-xs text-overlay0">{hasVault ? t("oauth.vault.unlockDesc") : t("oauth.vault.setupDesc")}</p>
        </div>
        <AuthCard className="flex flex-col gap-3">
          <EmailRow email={email} />
          <form className="flex flex-col gap-3" onSubmit={submit}>
            <AuthField
              autoFocus
              required
              type={visible ? "text" : "password"}
              autoComplete={hasVault ? "current-password" : "new-password"}
              placeholder={hasVault ? t("oauth.vault.passwordPlaceholder") : t("oauth.vault.newPasswordPlaceholder")}
              value={password}
              invalid={!!error}
              toggle={{ label: visible ? t("login.hide") : t("login.show"), onToggle: () => setVisible((v) => !v) }}
              onChange={(e) => typed(setPassword)(e.target.value)}
            />
            {!hasVault && (
              <>
                <AuthField
                  required
                  type={visible ? "text" : "password"}
                  autoComplete="new-password"
                  placeholder={t("login.confirmPassword")}
                  value={confirmation}
                  invalid={mismatch}
                  onChange={(e) => typed(setConfirmation)(e.target.value)}
                />
                <AuthField autoComplete="name" placeholder={t("login.name")} value={name} onChange={(e) => setName(e.target.value)} />
                <p className="text-xs text-overlay0">{t("oauth.vault.privacyNote")}</p>
              </>
            )}
            {error && <p className="text-xs text-red">{error}</p>}
            <PrimaryButton disabled={!ready || busy}>
              {busy ? t("common.loading") : hasVault ? t("oauth.vault.openBtn") : t("oauth.vault.setupBtn")}
            </PrimaryButton>
          </form>
        </AuthCard>
        <button type="button" disabled={busy} className="text-xs text-overlay0 hover:text-subtext1 disabled:opacity-50" onClick={onCancel}>
          {t("common.cancel")}
        </button>
      </div>
    </div>
  );
}
