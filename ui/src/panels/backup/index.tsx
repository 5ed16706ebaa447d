// The automatic-backup schedule: on or off, how often, a preferred hour, the folder; saved only
// through "save" or "back up now" (which saves the panel's edits first, then writes a backup at
// once). Every failure, of saving too, is shown in the message box; scheduled backups that keep
// failing are shown apart, with why, since when and the next attempt, until one is written or a
// changed configuration is saved.

import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { nativeText } from "../../i18n/nativeMessages";
import { api } from "../../api";
import { PanelFrame } from "../../components/PanelFrame";
import { languageDate } from "../../lib/dates";
import { pickFolder } from "../../platform";
import type { AutoBackupConfig, BackupPanelProps } from "../../types";

export const BACKUP_FREQUENCIES = [
  { hours: 24, key: "backup.daily" },
  { hours: 168, key: "backup.weekly" },
  { hours: 720, key: "backup.monthly" },
] as const;

const START: AutoBackupConfig = { enabled: false, interval_hours: 168, dir: "", last_backup: null, preferred_hour: -1 };
const HOURS = Array.from({ length: 24 }, (_, h) => h);
const two = (n: number) => String(n).padStart(2, "0");

type Message = { text: string; error: boolean } | null;

function shownTime(rfc3339: string, language: string): string {
  return languageDate(rfc3339, language, { day: "2-digit", month: "2-digit", year: "numeric", hour: "2-digit", minute: "2-digit" });
}

const heading = "text-xs font-semibold text-subtext1";

export default function BackupPanel({ onClose }: BackupPanelProps) {
  const { t, i18n } = useTranslation();
  const [config, setConfig] = useState<AutoBackupConfig>(START);
  const [ready, setReady] = useState(false);
  const [saving, setSaving] = useState(false);
  const [running, setRunning] = useState(false);
  const [message, setMessage] = useState<Message>(null);

  useEffect(() => {
    api.getAutoBackupConfig().then((c) => setConfig({ ...START, ...c }), () => {}).finally(() => setReady(true));
  }, []);

  const edit = (patch: Partial<AutoBackupConfig>) => setConfig((c) => ({ ...c, ...patch }));
  const dir = config.dir ?? "";
  const store = () => api.setAutoBackupConfig(config.enabled, config.interval_hours, dir, config.preferred_hour);

  const chooseDir = async () => {
    try {
      const chosen = await pickFolder({ title: t("backup.chooseDir") });
      if (typeof chosen === "string") edit({ dir: chosen });
    } catch {
      /* cancelled or unavailable: nothing changes */
    }
  };

  // Only the stored failure is taken back after a save: a changed configuration forgets it (the
  // next check tries at once), and the edits shown are what was just stored.
  const refreshFailure = () =>
    api.getAutoBackupConfig().then((c) => setConfig((shown) => ({ ...shown, failure: c.failure ?? null })), () => {});

  const save = async () => {
    setMessage(null);
    setSaving(true);
    try {
      await store();
      await refreshFailure();
      setMessage({ text: t("backup.saveConfig"), error: false });
    } catch (thrown) {
      setMessage({ text: String(thrown), error: true });
    }
    setSaving(false);
  };

  const backupNow = async () => {
    if (dir === "") return setMessage({ text: t("backup.noDir"), error: true });
    setRunning(true);
    setMessage(null);
    try {
      await store();
      const path = await api.autoBackupNow();
      // Only the time of the backup is taken from the stored settings: the rest was stored just
      // above, and an edit the user made while the backup ran must not be put back.
      await api
        .getAutoBackupConfig()
        .then((c) => setConfig((shown) => ({ ...shown, last_backup: c.last_backup, failure: c.failure ?? null })), () => {});
      setMessage({ text: t("backup.savedTo", { path }), error: false });
    } catch (thrown) {
      setMessage({ text: String(thrown), error: true });
    }
    setRunning(false);
  };

  if (!ready) return null;

  return (
    <PanelFrame name="backup" icon="💾" title={t("backup.title")} width="480px" maxHeight="90vh" onClose={onClose} closeOnBackdrop>
      <div className="flex flex-col gap-4">
        <p className="text-xs text-overlay0">{t("backup.desc")}</p>
        {message && (
          <div className={`rounded-lg px-3 py-2 text-xs break-all ${message.error ? "bg-red/10 text-red" : "bg-green/10 text-green"}`}
            role={message.error ? "alert" : "status"} data-message={message.error ? "error" : "ok"}>
            {nativeText(message.text)}
          </div>
        )}
        {config.failure && (
          <div className="rounded-lg bg-red/10 px-3 py-2 text-xs break-words text-red" role="alert" data-backup-failure={config.failure.kind}>
            <p>{t("backup.failing", { since: shownTime(config.failure.since, i18n.language), detail: nativeText(config.failure.detail) })}</p>
            <p className="mt-1 text-overlay1">{t("backup.nextAttempt", { time: shownTime(config.failure.next_attempt, i18n.language) })}</p>
          </div>
        )}
        <label className="flex items-center gap-2 text-sm">
          <input type="checkbox" name="enabled" checked={config.enabled} className="accent-mauve" onChange={(e) => edit({ enabled: e.target.checked })} />
          {t("backup.enabled")}
        </label>
        <div className="flex flex-col gap-2">
          <span className={heading}>{t("backup.frequency")}</span>
          <div className="flex gap-2">
            {BACKUP_FREQUENCIES.map((f) => (
              <button key={f.hours} type="button" aria-pressed={config.interval_hours === f.hours} data-frequency={f.hours}
                onClick={() => edit({ interval_hours: f.hours })}
                className={`flex-1 rounded-lg border px-2 py-1.5 text-xs ${config.interval_hours === f.hours ? "border-blue bg-blue/15 text-blue" : "border-surface0 text-subtext0 hover:bg-surface0"}`}>
                {t(f.key)}
              </button>
            ))}
          </div>
        </div>
        <label className="flex flex-col gap-1">
          <span className={heading}>{t("backup.preferredHour")}</span>
          <select name="preferred_hour" value={config.preferred_hour} onChange={(e) => edit({ preferred_hour: Number(e.target.value) })}
            className="rounded-md border border-surface0 bg-base px-2 py-1.5 text-xs">
            <option value={-1}>{t("backup.anyHour")}</option>
            {HOURS.map((h) => <option key={h} value={h}>{`${two(h)}:00`}</option>)}
          </select>
          <span className="text-[11px] text-overlay0">{t("backup.preferredHourHint")}</span>
        </label>
        <div className="flex flex-col gap-1">
          <span className={heading}>{t("backup.dir")}</span>
          <div className="flex items-center gap-2">
            <span className={`min-w-0 flex-1 truncate rounded-md bg-base px-2 py-1.5 font-mono text-xs ${dir ? "text-text" : "text-overlay0"}`} title={dir} data-dir>
              {dir || t("backup.noDir")}
            </span>
            <button type="button" className="rounded-lg bg-surface0 px-3 py-1.5 text-xs hover:bg-surface1" onClick={() => void chooseDir()}>{t("backup.chooseDir")}</button>
          </div>
        </div>
        <div className="text-xs text-overlay0" data-last-backup>
          {t("backup.lastBackup")} <span className="text-subtext1">{config.last_backup ? shownTime(config.last_backup, i18n.language) : t("backup.neverBackup")}</span>
        </div>
        <div className="flex gap-2">
          <button type="button" className="flex-1 rounded-lg bg-surface0 px-3 py-2 text-xs hover:bg-surface1 disabled:opacity-50" disabled={running || dir === ""}
            data-backup-now onClick={() => void backupNow()}>
            {running ? t("backup.saving") : t("backup.backupNow")}
          </button>
          <button type="button" className="flex-1 rounded-lg bg-mauve px-3 py-2 text-xs font-semibold text-base hover:bg-mauve-strong disabled:opacity-50" disabled={saving}
            data-save-config onClick={() => void save()}>
            {saving ? t("backup.saving") : t("backup.saveConfig")}
          </button>
        </div>
      </div>
    </PanelFrame>
  );
}
