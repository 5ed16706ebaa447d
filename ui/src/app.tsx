// The application, loaded by the entry script once the splash is painted: starts the
// translations, reads the window's label once and draws that window's page into #root, inside
// the boundary that shows a drawing failure: the quick-access window, or the vault application
// of the main window. Each window fetches only its own shell's code, so the quick-access window
// never loads the main window's. A failure that reaches this outer boundary took the main
// window's vault state with it, so the vault is locked natively there as well.

import { StrictMode, Suspense } from "react";
import { createRoot } from "react-dom/client";
import "./style.css";
import { api } from "./api";
import { ErrorBoundary } from "./components/ErrorBoundary";
import { reloadableLazy } from "./components/reloadableLazy";
import { currentWindowLabel } from "./platform/core";
import { initI18n } from "./shortcuts";

const VaultApp = reloadableLazy(() => import("./shells/main/VaultApp").then((m) => ({ default: m.VaultApp })));
const QuickAccessWindow = reloadableLazy(() =>
  import("./shells/quickaccess/QuickAccessWindow").then((m) => ({ default: m.QuickAccessWindow })),
);

initI18n();

const label = currentWindowLabel();
const lockVault = () => void api.lock().catch(() => {});
createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <ErrorBoundary onFailure={label === "quickaccess" ? undefined : lockVault}>
      <Suspense fallback={null}>{label === "quickaccess" ? <QuickAccessWindow /> : <VaultApp />}</Suspense>
    </ErrorBoundary>
  </StrictMode>,
);
