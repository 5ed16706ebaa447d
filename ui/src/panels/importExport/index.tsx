// Entries in and out of the vault: the CSV export, imports from five formats into the local vault
// or a team category, and the password-protected backup. The own CSV and Bitwarden imports into
// the local vault are read natively; everything else is read here and added one entry at a time.
// A file that is not of the chosen format is reported as such, never as "0 imported". The result
// of an import or restore stays on screen until dismissed, with what the file held that was left
// out (records, and the fields and folders of the entries it took), counted from the file as the
// reader that imports it reads it; the restore's count comes from the vault, which alone can
// open the backup. Before the pick, the panel says what each format keeps.

import { useRef, useState, type ChangeEvent } from "react";
import { useTranslation } from "react-i18next";
import { api } from "../../api";
import { PanelFrame } from "../../components/PanelFrame";
import { confirmDialog } from "../../hooks/systemDialogs";
import { IMPORT_FORMATS, withUntitledNamed, type ImportFormat, type ImportFormatId, type ImportParse, type ImportProblem } from "../../lib/importers";
import type { ImportExportPanelProps } from "../../types";
import { importEntriesToTeam } from "./adders";
import { openPicker, saveTextFile, utcDate } from "./files";
import { ImportOutcome, type Outcome } from "./ImportOutcome";
import { restoreHeadline } from "./restoreHeadline";

type Tab = "export" | "import" | "backup";
type Message = { text: string; error: boolean } | null;

/** A failure to hand to the message line as it stands. */
class ShownError extends Error {}

const input =
  "w-full rounded-lg border border-surface0 bg-base px-3 py-2 text-xs text-text placeholder:text-overlay0 focus:border-mauve focus:outline-none";
const primary = "w-full rounded-lg bg-mauve px-3 py-2 text-xs font-semibold text-base hover:bg-mauve-strong disabled:opacity-50";
const box = "rounded-xl border border-surface0 bg-base p-3";

export default function ImportExportPanel({ onClose, entries, teamCategories = [] }: ImportExportPanelProps) {
  const { t } = useTranslation();
  const [tab, setTab] = useState<Tab>("export");
  const [formatId, setFormatId] = useState<ImportFormatId>("csv");
  const [target, setTarget] = useState("local");
  const [message, setMessage] = useState<Message>(null);
  const [outcome, setOutcome] = useState<Outcome | null>(null);
  const [busy, setBusy] = useState(false);
  const [backupPassword, setBackupPassword] = useState("");
  const [backupConfirm, setBackupConfirm] = useState("");
  const [restorePassword, setRestorePassword] = useState("");
  const importPicker = useRef<HTMLInputElement>(null);
  const restorePicker = useRef<HTMLInputElement>(null);

  const format = IMPORT_FORMATS.find((f) => f.id === formatId) ?? IMPORT_FORMATS[0];
  const ok = (text: string) => setMessage({ text, error: false });
  const fail = (text: string) => setMessage({ text, error: true });
  const problemText = (problem: ImportProblem, f: ImportFormat) =>
    t(`importExport.import.problems.${problem}`, { format: t(`importExport.import.formats.${f.key}`) });

  /** Runs one action under the shared busy flag; a rejection is shown as its text. */
  const act = async (action: () => Promise<void>) => {
    setMessage(null);
    setOutcome(null);
    setBusy(true);
    try {
      await action();
    } catch (thrown) {
      fail(thrown instanceof ShownError ? thrown.message : String(thrown));
    }
    setBusy(false);
  };

  const exportCsv = () =>
    act(async () => {
      const text = await api.exportEntriesCsv();
      const filename = `tolvarium-${utcDate()}.csv`;
      saveTextFile(filename, text, "text/csv;charset=utf-8;");
      ok(t("importExport.csv.downloaded", { filename }));
    });

  // The picker opens in the click itself: the web view refuses a picker opened from script once
  // the click is a few seconds old, which a slow answer to the question would make it. The
  // question comes once a file was picked, before anything is read or added.
  const chooseImportFile = () => {
    setMessage(null);
    openPicker(importPicker.current, `.${format.extension}`);
  };

  const importFile = async (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    if (!file) return;
    const chosen = format;
    if (!(await confirmDialog(t("mainWindow.importConfirm")))) return;
    await act(async () => {
      const text = await file.text();
      const read = (reader: (text: string) => ImportParse) => {
        const result = reader(text);
        if (!result.ok) throw new ShownError(problemText(result.problem, chosen));
        return result;
      };
      const team = target === "local" ? undefined : teamCategories.find((c) => c.id === target);
      let reading: ReturnType<typeof read>;
      let count: number;
      if (team) {
        reading = read(chosen.parse);
        count = await importEntriesToTeam(reading.entries, team.id, team.enc_key);
      } else if (chosen.vaultReading) {
        // The vault reads the text itself; the same reading here says what it takes and leaves.
        reading = read(chosen.vaultReading);
        count = chosen.id === "csv"
          ? await entries.importFile("csv", text)
          : await entries.importFile("bitwarden", withUntitledNamed(text, t("importedEntry.untitled")));
      } else {
        reading = read(chosen.parse);
        count = await entries.importEntries(reading.entries);
      }
      setOutcome({
        headline: t("importExport.import.success", { count }),
        skipped: { ...reading.skipped, refused: Math.max(0, reading.entries.length - count) },
        leftOut: reading.leftOut,
      });
    });
  };

  const createBackup = () => {
    if (backupPassword === "") return fail(t("importExport.backup.passwordPlaceholder"));
    if (backupPassword !== backupConfirm) return fail(t("importExport.backup.mismatch"));
    return act(async () => {
      const text = await api.exportEncryptedBackup(backupPassword);
      const filename = `tolvarium-backup-${utcDate()}.tdb`;
      saveTextFile(filename, text, "text/plain;charset=utf-8;");
      ok(t("importExport.backup.savedAs", { filename }));
      setBackupPassword("");
      setBackupConfirm("");
    });
  };

  const restoreFile = async (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    if (!file) return;
    const text = await file.text();
    // An automatic backup opens with the vault's own key; a typed password is only for one made
    // before a change of the master password. Every other backup needs its password.
    const automatic = text.startsWith("TVBK.2.");
    if (!automatic && restorePassword === "") return fail(t("importExport.backup.passwordRequired"));
    await act(async () => {
      const restored = await entries.restoreBackup(text, restorePassword);
      setOutcome({ headline: restoreHeadline(t, restored), skipped: { empty: restored.left_out } });
      setRestorePassword("");
    });
  };

  const tabs = (
    <div className="flex gap-1 py-2" role="tablist">
      {(["export", "import", "backup"] as const).map((name) => (
        <button key={name} type="button" role="tab" aria-selected={tab === name} data-tab={name}
          onClick={() => { setTab(name); setMessage(null); }}
          className={`flex-1 rounded-md px-2 py-1 text-xs ${tab === name ? "bg-mauve/20 text-mauve" : "text-overlay0 hover:text-text"}`}>
          {t(name === "export" ? "importExport.tabExport" : name === "import" ? "importExport.tabImport" : "importExport.tabBackup")}
        </button>
      ))}
    </div>
  );

  const footer = message || outcome ? (
    <div className="flex flex-col gap-2">
      {outcome && <ImportOutcome outcome={outcome} onDismiss={() => setOutcome(null)} />}
      {message && (
        <div className={`text-xs break-words ${message.error ? "text-red" : "text-green"}`} role={message.error ? "alert" : "status"}
          data-message={message.error ? "error" : "ok"}>
          {message.text}
        </div>
      )}
    </div>
  ) : undefined;

  return (
    <PanelFrame name="importExport" title={t("importExport.title")} width="384px" onClose={onClose} tabs={tabs} footer={footer}>
      <input ref={importPicker} type="file" className="hidden" data-picker="import" onChange={(e) => void importFile(e)} />
      <input ref={restorePicker} type="file" className="hidden" data-picker="restore" onChange={(e) => void restoreFile(e)} />
      {tab === "export" && (
        <div className="flex flex-col gap-3">
          <div className="text-sm font-semibold">{t("importExport.csv.exportTitle")}</div>
          <p className="text-xs text-overlay0">{t("importExport.csv.exportDesc")}</p>
          <p className="text-xs text-yellow" data-csv-warning>{t("importExport.csv.warning")} {t("importExport.csv.leavesOut")}</p>
          <button type="button" className={primary} disabled={busy} data-export-csv onClick={() => void exportCsv()}>
            {busy ? t("importExport.csv.exporting") : t("importExport.csv.downloadBtn")}
          </button>
        </div>
      )}
      {tab === "import" && (
        <div className="flex flex-col gap-3">
          <div className="grid grid-cols-3 gap-1.5">
            {IMPORT_FORMATS.map((f) => (
              <button key={f.id} type="button" aria-pressed={f.id === formatId} data-format={f.id}
                onClick={() => { setFormatId(f.id); setMessage(null); }}
                className={`rounded-lg border px-2 py-1.5 text-xs ${f.id === formatId ? "border-mauve bg-mauve/15 text-mauve" : "border-surface0 text-subtext0 hover:bg-surface0"}`}>
                {t(`importExport.import.formats.${f.key}`)}
              </button>
            ))}
          </div>
          {teamCategories.length > 0 && (
            <label className="flex flex-col gap-1 text-xs text-subtext0">
              <span>{t("importExport.import.target")}</span>
              <select name="target" value={target} onChange={(e) => setTarget(e.target.value)} className="rounded-md border border-surface0 bg-base px-2 py-1.5 text-xs text-text">
                <option value="local">{t("importExport.import.targetLocal")}</option>
                {teamCategories.map((c) => <option key={c.id} value={c.id}>{`👥 ${c.name}`}</option>)}
              </select>
              {target !== "local" && <span className="text-yellow">{`⚠ ${t("importExport.import.teamWarning")}`}</span>}
            </label>
          )}
          <div className={box}>
            <div className="text-xs font-semibold">{t(`importExport.import.formats.${format.key}`)}</div>
            <div className="text-[11px] text-overlay0">{t(`importExport.import.instructions.${format.key}`)}</div>
            {format.id === "csv" && <div className="mt-1 font-mono text-[10px] break-all text-subtext0">title,username,password,url,notes,category,type,tags</div>}
            <p className="mt-1 text-[11px] text-subtext0" data-format-keeps>{t(`importLeftOut.keeps.${format.key}`)}</p>
          </div>
          <button type="button" className={primary} disabled={busy} data-import-file onClick={() => void chooseImportFile()}>
            {busy ? t("importExport.import.importing") : t("importExport.import.selectFile")}
          </button>
        </div>
      )}
      {tab === "backup" && (
        <div className="flex flex-col gap-3">
          <div className={box}>
            <div className="text-xs font-semibold">{t("importExport.backup.exportTitle")}</div>
            <div className="text-[11px] text-overlay0">{t("importExport.backup.exportDesc")}</div>
          </div>
          <div className="flex flex-col gap-2">
            <div className="text-xs font-semibold text-subtext1">{t("importExport.backup.createBtn")}</div>
            <input type="password" name="backup_password" className={input} value={backupPassword} placeholder={t("importExport.backup.passwordLabel")}
              onChange={(e) => setBackupPassword(e.target.value)} />
            <input type="password" name="backup_confirm" className={input} value={backupConfirm} placeholder={t("importExport.backup.confirmLabel")}
              onChange={(e) => setBackupConfirm(e.target.value)} />
            <button type="button" className={primary} disabled={busy || backupPassword === ""} data-create-backup onClick={() => void createBackup()}>
              {busy ? t("importExport.backup.creating") : t("importExport.backup.downloadBtn")}
            </button>
          </div>
          <div className="flex flex-col gap-2 border-t border-surface0 pt-3">
            <div className="text-xs font-semibold text-subtext1">{t("importExport.backup.restoreTitle")}</div>
            <p className="text-[11px] text-overlay0">{t("importExport.backup.automaticHint")}</p>
            <p className="text-[11px] text-subtext0" data-format-keeps>{t("importLeftOut.keeps.backup")}</p>
            <input type="password" name="restore_password" className={input} value={restorePassword} placeholder={t("importExport.backup.passwordLabel")}
              onChange={(e) => setRestorePassword(e.target.value)} />
            <button type="button" className={primary} disabled={busy} data-restore-backup
              onClick={() => { setMessage(null); setOutcome(null); openPicker(restorePicker.current, ".tdb,.tvbk2"); }}>
              {busy ? t("importExport.backup.restoring") : t("importExport.backup.selectFile")}
            </button>
          </div>
        </div>
      )}
    </PanelFrame>
  );
}
