// The main window's page: the vault application. `useVault` decides the screen; this file only
// draws it with what the screen needs, plus the version label on every screen but the main one.
// The sign-in screen is loaded the first time it is needed, the main window's code as soon as the
// unlock screen shows, and the main window's fonts are looked up while it shows. The update prompt is drawn here, over the open vault.
//
// The screens are drawn inside a boundary of their own, below the vault state: a drawing
// failure of a screen leaves the state, the idle lock and the event listeners running, and locks
// the vault before the failure is shown.

import { Suspense, useEffect, useState } from "react";
import { reloadableLazy } from "../../components/reloadableLazy";
import { useTranslation } from "react-i18next";
import { ErrorBoundary } from "../../components/ErrorBoundary";
import { UpdateDialog } from "../../dialogs/update/UpdateDialog";
import { useUpdatePrompt } from "../../hooks/useUpdatePrompt";
import { useVault, type VaultState } from "../../hooks/useVault";
import { nativeText } from "../../i18n/nativeMessages";
import { getVersion } from "../../platform";
import { MfaLoginScreen } from "../../screens/mfaLogin/MfaLoginScreen";
import { OAuthVaultScreen } from "../../screens/oauthVault/OAuthVaultScreen";
import { RecoveredPasswordDialog } from "../../screens/unlock/RecoveredPasswordDialog";
import { UnlockScreen } from "../../screens/unlock/UnlockScreen";
import { afterFirstPaint } from "../../first-frame";
import { hideSplash } from "../../splash";
import { TextStyleWarmup } from "./TextStyleWarmup";

const LoginScreen = reloadableLazy(() => import("../../screens/login/LoginScreen"));
// Once its code is in, the main window is drawn from the module itself: through `lazy` alone the
// switch from the unlock screen would suspend for a moment, and React then holds the window back
// for up to 300 ms, so that the entry list, answering sooner, waited for the whole window to be
// drawn with it instead of finding it drawn already.
let mainWindowModule: typeof import("./MainWindow") | null = null;
const loadMainWindow = () => import("./MainWindow").then((module) => (mainWindowModule = module));
const LazyMainWindow = reloadableLazy(loadMainWindow);

/** The main window, by whichever of the two it can be drawn with when it opens (kept while it
 *  stays open, since another component would draw it anew). */
function MainScreen({ vault }: { vault: VaultState }) {
  const [Window] = useState(() => mainWindowModule?.default ?? LazyMainWindow);
  return <Window vault={vault} />;
}

function useAppVersion(): string | null {
  const [version, setVersion] = useState<string | null>(null);
  useEffect(() => {
    getVersion().then(setVersion, () => {});
  }, []);
  return version;
}

export function VaultApp() {
  const { t } = useTranslation();
  const vault = useVault({ onProbed: hideSplash });
  const version = useAppVersion();
  const { screen, error, clearError } = vault;
  // Over the open vault only, and not over the recovered master password shown there.
  const updatePrompt = useUpdatePrompt(screen === "main" && vault.recoveredPassword === null);

  // From the unlock screen the main window is one derivation away: its code is fetched while the
  // user types the master password, so that the entry list, once it arrives, does not wait for
  // the code that draws it as well.
  const unlocking = screen === "unlock";
  // Its fonts as well, once the unlock screen itself is on screen.
  const [warmFonts, setWarmFonts] = useState(false);
  useEffect(() => {
    if (!unlocking) return;
    loadMainWindow().catch(() => {});
    afterFirstPaint(() => setWarmFonts(true));
  }, [unlocking]);

  let content = null;
  switch (screen) {
    case "loading":
      content = (
        <div className="flex h-full items-center justify-center text-sm text-overlay0" data-screen="loading">
          {t("app.loading")}
        </div>
      );
      break;
    case "login":
      content = (
        <LoginScreen
          onLogin={vault.login}
          onRecoveredLogin={vault.loginWithRecoveredPassword}
          onSendSignupOtp={vault.sendSignupOtp}
          onRegister={vault.register}
          onOAuthLogin={vault.oauthLogin}
          onCancelOAuthLogin={vault.cancelOAuthLogin}
          error={error}
          clearError={clearError}
          passwordResetFor={vault.passwordResetFor}
        />
      );
      break;
    case "mfa-login":
      content = <MfaLoginScreen onVerify={vault.completeMfaLogin} onCancel={vault.cancelMfaLogin} error={error && nativeText(error)} clearError={clearError} />;
      break;
    case "oauth-vault":
      content = vault.oauthInfo && (
        <OAuthVaultScreen
          email={vault.oauthInfo.email}
          hasVault={vault.oauthInfo.hasVault}
          onSubmit={vault.oauthUnlock}
          onCancel={vault.cancelOAuth}
          error={error && nativeText(error)}
          clearError={clearError}
        />
      );
      break;
    case "unlock":
      content = (
        <UnlockScreen
          email={vault.storedEmail ?? ""}
          onSubmit={vault.unlock}
          onRecoveryCode={vault.unlockWithRecoveryCode}
          onLogout={vault.logout}
          onReset={vault.resetVault}
          error={error}
          clearError={clearError}
        />
      );
      break;
    case "main":
      content = <MainScreen vault={vault} />;
      break;
  }

  return (
    <>
      <ErrorBoundary onFailure={vault.lockAfterFailure}>
        <Suspense fallback={null}>{content}</Suspense>
      </ErrorBoundary>
      {unlocking && warmFonts && <TextStyleWarmup />}
      {screen !== "main" && version && (
        <div className="pointer-events-none fixed right-2 bottom-1.5 text-[10px] text-surface1 select-none" data-version>
          v{version}
        </div>
      )}
      {screen === "main" && vault.recoveredPassword !== null && (
        <RecoveredPasswordDialog masterPassword={vault.recoveredPassword} onClose={vault.forgetRecoveredPassword} />
      )}
      {updatePrompt.update && <UpdateDialog update={updatePrompt.update} onDismiss={updatePrompt.dismiss} />}
    </>
  );
}
