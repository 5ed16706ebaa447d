// Entry script: starts the translations, reads the window's label once, runs the session probe
// and draws the view into #root. The screens themselves live in their own modules; until they
// are wired in, the view names the screen the probe chose.

import { StrictMode, useEffect, useState } from "react";
import { createRoot } from "react-dom/client";
import { useTranslation } from "react-i18next";
import "./style.css";
import { api } from "./api";
import { currentWindowLabel } from "./platform/core";
import { initI18n } from "./shortcuts";
import { hideSplash } from "./splash";

const SPLASH_SAFETY_MS = 3000;
const SESSION_PROBE_MS = 1200;

initI18n();
setTimeout(() => hideSplash(), SPLASH_SAFETY_MS);
document.addEventListener("contextmenu", (event) => event.preventDefault());

/** The stored account's e-mail, or null when there is none, the call fails or it takes too long. */
async function probeStoredSession(): Promise<string | null> {
  const timeout = new Promise<null>((resolve) => setTimeout(() => resolve(null), SESSION_PROBE_MS));
  const info = api
    .getStoredSessionInfo()
    .then((answer: unknown) => (typeof answer === "string" && answer !== "" ? answer : null))
    .catch(() => null);
  return Promise.race([info, timeout]);
}

function VaultApp() {
  const { t } = useTranslation();
  const [screen, setScreen] = useState<"loading" | "login" | "unlock">("loading");
  useEffect(() => {
    let live = true;
    void probeStoredSession().then((email) => {
      if (!live) return;
      setScreen(email ? "unlock" : "login");
      hideSplash();
    });
    return () => {
      live = false;
    };
  }, []);
  return (
    <div className="flex h-full flex-col items-center justify-center gap-2" data-screen={screen}>
      <div className="text-2xl font-semibold">{t("common.appName")}</div>
      <div className="text-sm text-[#6e738d]">{t("app.tagline")}</div>
    </div>
  );
}

function QuickAccessPlaceholder() {
  const { t } = useTranslation();
  useEffect(() => hideSplash(), []);
  return <div className="p-4 text-sm" data-screen="quickaccess">{t("quickAccess.title")}</div>;
}

const label = currentWindowLabel();
createRoot(document.getElementById("root")!).render(
  <StrictMode>{label === "quickaccess" ? <QuickAccessPlaceholder /> : <VaultApp />}</StrictMode>,
);
