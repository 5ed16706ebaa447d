// The deleted entries: restore one, delete one for good after a confirmation, or empty the whole
// trash after a second, inline confirmation. A row whose command fails stays in the list. The
// changes go through the owner of the vault's lists, which shows a restored entry again.

import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { api } from "../../api";
import { PanelFrame } from "../../components/PanelFrame";
import { confirmDialog } from "../../hooks/systemDialogs";
import { languageDate } from "../../lib/dates";
import { entryTypeIcon } from "../../lib/entries";
import type { Entry, TrashPanelProps } from "../../types";

function deletedWhen(updatedAt: string, language: string): string {
  return languageDate(updatedAt, language, { dateStyle: "short" });
}

export default function TrashPanel({ onClose, entries }: TrashPanelProps) {
  const { t, i18n } = useTranslation();
  const [rows, setRows] = useState<Entry[]>([]);
  const [loading, setLoading] = useState(true);
  const [busyId, setBusyId] = useState<number | null>(null);
  const [emptying, setEmptying] = useState(false);
  const [confirmEmpty, setConfirmEmpty] = useState(false);

  useEffect(() => {
    api.getTrash().then(setRows, () => setRows([])).finally(() => setLoading(false));
  }, []);

  const drop = (id: number) => setRows((list) => list.filter((r) => r.id !== id));

  const restore = async (entry: Entry) => {
    setBusyId(entry.id);
    try {
      await entries.restore(entry.id);
      drop(entry.id);
    } catch {
      /* the row stays */
    }
    setBusyId(null);
  };

  const purge = async (entry: Entry) => {
    if (!(await confirmDialog(t("trash.purgeConfirm", { title: entry.title })))) return;
    setBusyId(entry.id);
    try {
      await entries.purge(entry.id);
      drop(entry.id);
    } catch {
      /* the row stays */
    }
    setBusyId(null);
  };

  const emptyAll = async () => {
    setEmptying(true);
    try {
      await entries.emptyTrash();
      setRows([]);
      setConfirmEmpty(false);
    } catch {
      /* list and confirmation stay */
    }
    setEmptying(false);
  };

  const footer =
    rows.length === 0 ? undefined : confirmEmpty ? (
      <div className="flex items-center gap-2 text-xs">
        <span className="flex-1 text-red">{t("trash.deleteForeverConfirm", { count: rows.length })}</span>
        <button type="button" className="rounded-lg bg-surface0 px-3 py-1.5" onClick={() => setConfirmEmpty(false)}>{t("common.cancel")}</button>
        <button type="button" className="rounded-lg bg-red px-3 py-1.5 font-semibold text-base disabled:opacity-50" disabled={emptying}
          onClick={() => void emptyAll()}>
          {emptying ? t("trash.vaciando") : t("common.confirm")}
        </button>
      </div>
    ) : (
      <button type="button" className="w-full rounded-lg bg-red/10 px-3 py-1.5 text-xs text-red hover:bg-red/20" onClick={() => setConfirmEmpty(true)}>
        {t("trash.vaciar")}
      </button>
    );

  return (
    <PanelFrame name="trash" icon="🗑" title={t("trash.title")} count={rows.length} width="480px" maxHeight="75vh" onClose={onClose} footer={footer}>
      {loading ? (
        <div className="py-6 text-center text-sm text-overlay0">{t("common.loading")}</div>
      ) : rows.length === 0 ? (
        <div className="flex flex-col items-center gap-2 py-8 text-overlay0" data-trash-empty>
          <span className="text-4xl opacity-40">🗑</span>
          <span className="text-sm">{t("trash.empty")}</span>
        </div>
      ) : (
        <ul className="flex flex-col gap-1">
          {rows.map((entry) => {
            const busy = busyId === entry.id;
            return (
              <li key={entry.id} className="flex items-center gap-3 rounded-lg px-2 py-2 hover:bg-hover-dark" data-trash-row={entry.id}>
                <span className="text-lg">{entryTypeIcon(entry.entry_type)}</span>
                <div className="min-w-0 flex-1">
                  <div className="truncate text-sm text-text">{entry.title}</div>
                  <div className="truncate text-[11px] text-overlay0">
                    {entry.category} · {t("trash.deletedAgo", { when: deletedWhen(entry.updated_at, i18n.language) })}
                  </div>
                </div>
                <button type="button" className="rounded-md bg-green/10 px-2 py-1 text-xs text-green hover:bg-green/20 disabled:opacity-50"
                  title={t("trash.restore")} disabled={busy} data-restore onClick={() => void restore(entry)}>
                  {busy ? "…" : `↩ ${t("trash.restore")}`}
                </button>
                <button type="button" className="rounded-md bg-red/10 px-2 py-1 text-xs text-red hover:bg-red/20 disabled:opacity-50"
                  title={t("trash.deleteForeverTitle")} disabled={busy} data-purge onClick={() => void purge(entry)}>
                  {busy ? "…" : "✕"}
                </button>
              </li>
            );
          })}
        </ul>
      )}
    </PanelFrame>
  );
}
