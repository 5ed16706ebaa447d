// The first step of resetting a forgotten master password: what the reset costs, the ways to
// avoid it, and the e-mailed code that starts it once the person has typed the confirming word.

import { useState } from "react";
import { useTranslation } from "react-i18next";
import { api } from "../../api";
import { AuthCard } from "../../components/AuthCard";
import { AuthField } from "../../components/AuthField";
import { EmailRow } from "../../components/EmailRow";
import { PrimaryButton } from "../../components/PrimaryButton";
import { BackToPassword, ResetError, ResetHeading } from "./resetViewParts";
import { useStillShown } from "./useStillShown";

// Long enough to read that the code went out before the form for it replaces this view.
const CODE_SENT_PAUSE_MS = 1800;

type Props = {
  email: string;
  /** Called once the code went out and the pause is over, even if the person went back meanwhile. */
  onCodeSent: () => void;
  onUseRecoveryCode: () => void;
  onBack: () => void;
};

/** Owns the confirming word as typed, the view's error and `busy` while the code is asked for. */
export function ResetLossWarning({ email, onCodeSent, onUseRecoveryCode, onBack }: Props) {
  const { t } = useTranslation();
  const [confirmWord, setConfirmWord] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const live = useStillShown();

  // A reset deletes every entry of the account: nothing is asked of the backend until the person
  // has read that and typed the word.
  const lossConfirmed = confirmWord.trim().toLocaleUpperCase() === t("forgotReset.confirmWord").toLocaleUpperCase();

  const sendCode = async () => {
    if (!lossConfirmed) return;
    setError(null);
    setBusy(true);
    try {
      await api.cloudForgotPassword(email);
      await new Promise((resolve) => setTimeout(resolve, CODE_SENT_PAUSE_MS));
      onCodeSent();
    } catch (thrown) {
      if (live.current) setError(String(thrown));
    } finally {
      if (live.current) setBusy(false);
    }
  };

  return (
    <div className="flex flex-col gap-4" data-view="sent">
      <ResetHeading emoji="⚠️" title={t("forgotReset.title")} subtitle={t("forgotReset.subtitle")} />
      <AuthCard className="flex flex-col gap-3">
        <EmailRow email={email} />
        <div className="flex flex-col gap-1 rounded-lg border border-red/40 bg-red/10 p-3" data-warning="reset-loss">
          <p className="text-sm font-semibold text-red">{t("forgotReset.loss")}</p>
          <p className="text-xs text-subtext0">{t("forgotReset.lossDetail")}</p>
        </div>
        <button type="button" data-link="reset-use-code" className="text-left text-xs text-blue hover:text-sapphire" onClick={onUseRecoveryCode}>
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
        <ResetError text={error} />
        <PrimaryButton type="button" disabled={busy || !lossConfirmed} onClick={() => void sendCode()}>
          {busy ? t("unlock.sending") : t("unlock.sendCode")}
        </PrimaryButton>
        <BackToPassword onBack={onBack} />
      </AuthCard>
    </div>
  );
}
