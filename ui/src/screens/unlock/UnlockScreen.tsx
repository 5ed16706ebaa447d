// The unlock screen: opens the stored account's vault with the master password; from it the user
// resets a forgotten master password with an e-mailed code, unlocks with a local recovery code,
// or switches to another account. Unlock failures are the vault hook's error; the reset and
// recovery views keep their own. Every native text is drawn as plain text.

import { useState, type FormEvent } from "react";
import { PasswordUnlockForm } from "./PasswordUnlockForm";
import { RecoveryCodeUnlock } from "./RecoveryCodeUnlock";
import { ResetLossWarning } from "./ResetLossWarning";
import { ResetPasswordForm } from "./ResetPasswordForm";
import { useStillShown } from "./useStillShown";
import { useStoredProfile } from "./useStoredProfile";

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

/** "sent" and "verify" are the two steps of the master-password reset. */
type View = "idle" | "sent" | "verify" | "recover-code";

/** Owns the view, and the master password with its visible flag and `busy` while an unlock
 *  runs: these outlive a visit to the other views, whose own state goes when they are left. */
export function UnlockScreen({ email, onSubmit, onRecoveryCode, onLogout, onReset, error, clearError }: Props) {
  const [view, setView] = useState<View>("idle");
  const [password, setPassword] = useState("");
  const [visible, setVisible] = useState(false);
  const [busy, setBusy] = useState(false);
  const profile = useStoredProfile();
  const live = useStillShown();

  const back = () => setView("idle");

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

  let content;
  if (view === "recover-code") {
    content = <RecoveryCodeUnlock onCancel={back} onRecover={onRecoveryCode} />;
  } else if (view === "sent") {
    content = <ResetLossWarning email={email} onCodeSent={() => live.current && setView("verify")} onUseRecoveryCode={() => setView("recover-code")} onBack={back} />;
  } else if (view === "verify") {
    content = <ResetPasswordForm email={email} onReset={onReset} onBack={back} />;
  } else {
    content = (
      <PasswordUnlockForm
        email={email}
        profile={profile}
        password={password}
        onPasswordChange={(value) => {
          setPassword(value);
          clearError();
        }}
        visible={visible}
        onToggleVisible={() => setVisible((v) => !v)}
        busy={busy}
        error={error}
        onSubmit={unlock}
        onForgot={() => setView("sent")}
        onOtherAccount={() => void onLogout()}
        onRecoveryCode={() => setView("recover-code")}
      />
    );
  }

  return (
    <div className="flex h-full items-center justify-center bg-base" data-screen="unlock">
      <div className="w-[20rem]">{content}</div>
    </div>
  );
}
