// The main window's page: runs the session probe and shows the screen it chose. Until the
// screens are wired in, the view names that screen (`data-screen`) under the product's name.

import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { api } from "../../api";
import { hideSplash } from "../../splash";

const SESSION_PROBE_MS = 1200;

/** The stored account's e-mail, or null when there is none, the call fails or it takes too long. */
async function probeStoredSession(): Promise<string | null> {
  const timeout = new Promise<null>((resolve) => setTimeout(() => resolve(null), SESSION_PROBE_MS));
  const info = api
    .getStoredSessionInfo()
    .then((answer: unknown) => (typeof answer === "string" && answer !== "" ? answer : null))
    .catch(() => null);
  return Promise.race([info, timeout]);
}

export function VaultApp() {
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
      <div className="text-sm text-overlay0">{t("app.tagline")}</div>
    </div>
  );
}
