// The Discord tab: the account's link status, linking through the system browser and unlinking.

import { useCallback, useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { api } from "../../api";
import { confirmDialog } from "../../hooks/systemDialogs";
import { openUrl } from "../../platform";
import type { DiscordStatus } from "../../types";
import { MessageLine, secondaryButton, sectionText, sectionTitle, type Message } from "./Message";

/** `selection` counts the selections of the tab: each one reads the link status again, so that a
 *  link made in the browser shows when the user comes back to the tab. */
export function DiscordTab({ isCloudMode, selection }: { isCloudMode: boolean; selection: number }) {
  const { t } = useTranslation();
  const [status, setStatus] = useState<DiscordStatus | null>(null);
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<Message>(null);

  const readStatus = useCallback(async () => {
    if (!isCloudMode) return setStatus(null);
    try {
      setStatus(await api.discordStatus());
    } catch {
      /* keeps the previous status */
    }
  }, [isCloudMode]);

  useEffect(() => void readStatus(), [readStatus, selection]);

  const run = async (action: () => Promise<string>) => {
    setBusy(true);
    setMessage(null);
    try {
      setMessage({ ok: true, text: await action() });
    } catch (thrown) {
      setMessage({ ok: false, text: String(thrown) });
    }
    setBusy(false);
  };

  const connect = () => run(async () => {
    await openUrl(await api.discordStart());
    return t("settings.discord.openedBrowser");
  });

  const unlink = async () => {
    if (!(await confirmDialog(t("settings.discord.unlinkConfirm")))) return;
    await run(async () => {
      await api.discordUnlink();
      await readStatus();
      return t("settings.discord.unlinked");
    });
  };

  return (
    <div className="flex flex-col gap-3" data-tab-body="discord">
      <div>
        <h3 className={sectionTitle}>{t("settings.discord.title")}</h3>
        <p className={sectionText}>{t("settings.discord.desc")}</p>
      </div>
      {!isCloudMode && <p className="text-xs text-red">{t("settings.discord.requiresCloud")}</p>}
      <MessageLine message={message} name="discord" />
      {status?.linked ? (
        <div className="flex items-center gap-3 rounded-lg border border-surface0 p-3" data-discord="linked">
          <span className="flex h-10 w-10 items-center justify-center rounded-full bg-discord font-bold text-white">D</span>
          <div className="min-w-0 flex-1">
            <div className="text-xs text-overlay0">{t("settings.discord.linkedAs")}</div>
            <div className="truncate text-sm">{status.discord_username || status.discord_user_id}</div>
          </div>
          <button type="button" className={secondaryButton} disabled={busy} onClick={() => void unlink()}>{busy ? "…" : t("settings.discord.unlink")}</button>
        </div>
      ) : (
        <div className="flex gap-2" data-discord="unlinked">
          <button type="button" className="rounded-lg bg-discord px-3 py-2 text-sm font-semibold text-white hover:bg-discord-strong disabled:opacity-50"
            disabled={busy || !isCloudMode} onClick={() => void connect()}>
            {busy ? t("settings.discord.connecting") : t("settings.discord.connect")}
          </button>
          <button type="button" className={secondaryButton} disabled={busy || !isCloudMode} onClick={() => void readStatus()}>{t("settings.discord.checkStatus")}</button>
        </div>
      )}
    </div>
  );
}
