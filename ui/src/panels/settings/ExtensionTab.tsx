// The extension tab: the loopback service's token (masked, shown, copied, renewed), where the
// companion extension is installed from, and, when this program runs without the service (its
// address held by another Tolvarium or another program), who holds it: otherwise the extension
// would talk to the other program without a word.

import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { api } from "../../api";
import { copySecret } from "../../hooks/clipboard";
import { confirmDialog } from "../../hooks/systemDialogs";
import { openUrl } from "../../platform";
import type { ExtensionServiceStatus } from "../../types";
import { MessageLine, field, secondaryButton, sectionText, sectionTitle, type Message } from "./Message";

const SERVICE_TEXTS: Partial<Record<ExtensionServiceStatus["state"], string>> = {
  held_by_tolvarium: "extensionService.heldByTolvarium",
  held_by_other: "extensionService.heldByOther",
  failed: "extensionService.failed",
};

/** Where the companion extension is offered; a browser without a listing shows "in review". */
export const EXTENSION_LISTINGS: ReadonlyArray<{ browser: string; url: string | null }> = [
  { browser: "Chrome", url: "https://chromewebstore.google.com/search/tolvarium" },
  { browser: "Firefox", url: "https://addons.mozilla.org/search/?q=tolvarium" },
  { browser: "Edge", url: null },
];

/** `selection` counts the selections of the tab: each one reads the token again. */
export function ExtensionTab({ selection }: { selection: number }) {
  const { t } = useTranslation();
  const [token, setToken] = useState<string | null>(null);
  const [shown, setShown] = useState(false);
  const [message, setMessage] = useState<Message>(null);
  const [service, setService] = useState<ExtensionServiceStatus | null>(null);

  useEffect(() => {
    let live = true;
    api.getExtensionToken().then((value) => live && setToken(value), () => {});
    api.getExtensionServiceStatus().then((value) => live && setService(value), () => {});
    return () => {
      live = false;
    };
  }, [selection]);

  const copy = async () => {
    if (token === null) return;
    try {
      await copySecret(token);
      setMessage({ ok: true, text: t("settings.extension.tokenCopied") });
    } catch (thrown) {
      setMessage({ ok: false, text: String(thrown) });
    }
  };

  const reset = async () => {
    if (!(await confirmDialog(t("settings.extension.resetConfirm")))) return;
    try {
      setToken(await api.resetExtensionToken());
      setMessage({ ok: true, text: t("settings.extension.resetSuccess") });
    } catch (thrown) {
      setMessage({ ok: false, text: String(thrown) });
    }
  };

  return (
    <div className="flex flex-col gap-4" data-tab-body="extension">
      <div>
        <h3 className={sectionTitle}>{t("settings.extension.title")}</h3>
        <p className={sectionText}>{t("settings.extension.desc")}</p>
      </div>
      {service && SERVICE_TEXTS[service.state] && (
        <div className="rounded-lg bg-yellow/10 px-3 py-2 text-xs break-words text-yellow" role="alert" data-extension-service={service.state}>
          {t(SERVICE_TEXTS[service.state]!, { address: service.address, reason: service.reason })}
        </div>
      )}
      <MessageLine message={message} name="extension" />
      <div className="flex flex-col gap-2 rounded-lg border border-surface0 p-3">
        <h4 className="text-xs font-semibold text-subtext1">{t("settings.extension.tokenLabel")}</h4>
        <div className="flex gap-2">
          <input readOnly name="extension_token" className={`${field} font-mono`} type={shown || token === null ? "text" : "password"}
            value={token ?? t("common.loading")} />
          <button type="button" className={secondaryButton} title={shown ? t("common.hide") : t("common.show")} onClick={() => setShown((s) => !s)}>
            {shown ? "🙈" : "👁"}
          </button>
          <button type="button" className={secondaryButton} title={t("common.copy")} onClick={() => void copy()}>{t("settings.extension.copy")}</button>
        </div>
        <p className={sectionText}>{t("settings.extension.tokenHint")}</p>
      </div>
      <button type="button" className={`${secondaryButton} self-start text-yellow`} data-action="reset-token" onClick={() => void reset()}>
        {t("settings.extension.resetToken")}
      </button>
      <div className="flex flex-col gap-2 rounded-lg border border-surface0 p-3">
        <h4 className="text-xs font-semibold text-subtext1">{t("settings.extension.installFromStore")}</h4>
        {EXTENSION_LISTINGS.map(({ browser, url }) => (
          <div key={browser} className="flex items-center justify-between text-sm">
            <span>{browser}</span>
            {url ? (
              <button type="button" className={secondaryButton} onClick={() => void openUrl(url).catch(() => {})}>{t("settings.extension.install")}</button>
            ) : (
              <span className="text-xs text-overlay0">{t("settings.extension.pendingReview")}</span>
            )}
          </div>
        ))}
        <p className={sectionText}>{t("settings.extension.afterInstall")}</p>
      </div>
    </div>
  );
}
