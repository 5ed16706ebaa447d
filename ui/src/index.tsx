// Entry script: starts the translations, reads the window's label once and draws that window's
// page into #root, inside the boundary that shows a drawing failure: the quick-access window, or
// the vault application of the main window. The browser's context menu is off everywhere.

import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./style.css";
import { ErrorBoundary } from "./components/ErrorBoundary";
import { currentWindowLabel } from "./platform/core";
import { VaultApp } from "./shells/main/VaultApp";
import { QuickAccessWindow } from "./shells/quickaccess/QuickAccessWindow";
import { initI18n } from "./shortcuts";
import { hideSplash } from "./splash";

const SPLASH_SAFETY_MS = 3000;

initI18n();
setTimeout(() => hideSplash(), SPLASH_SAFETY_MS);
document.addEventListener("contextmenu", (event) => event.preventDefault());

const label = currentWindowLabel();
createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <ErrorBoundary>{label === "quickaccess" ? <QuickAccessWindow /> : <VaultApp />}</ErrorBoundary>
  </StrictMode>,
);
