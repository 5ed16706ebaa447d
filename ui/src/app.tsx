// The application, loaded by the entry script once the splash is painted: starts the
// translations, reads the window's label once and draws that window's page into #root, inside
// the boundary that shows a drawing failure: the quick-access window, or the vault application
// of the main window. Each window fetches only its own shell's code, so the quick-access window
// never loads the main window's.

import { lazy, StrictMode, Suspense } from "react";
import { createRoot } from "react-dom/client";
import "./style.css";
import { ErrorBoundary } from "./components/ErrorBoundary";
import { currentWindowLabel } from "./platform/core";
import { initI18n } from "./shortcuts";

const VaultApp = lazy(() => import("./shells/main/VaultApp").then((m) => ({ default: m.VaultApp })));
const QuickAccessWindow = lazy(() =>
  import("./shells/quickaccess/QuickAccessWindow").then((m) => ({ default: m.QuickAccessWindow })),
);

initI18n();

const label = currentWindowLabel();
createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <ErrorBoundary>
      <Suspense fallback={null}>{label === "quickaccess" ? <QuickAccessWindow /> : <VaultApp />}</Suspense>
    </ErrorBoundary>
  </StrictMode>,
);
