// How an entry that does not open under this vault's key is drawn: named for what it is, with
// its creation time, never with the ciphertext it holds. It cannot be edited (saving would write
// empty texts over the only copy of its content); it can go to the trash.

import { useTranslation } from "react-i18next";
import { languageDate } from "../../lib/dates";
import { entryTypeIcon } from "../../lib/entries";
import type { Entry } from "../../types";

function useCreated(entry: Entry): string {
  const { t, i18n } = useTranslation();
  return t("unreadable.created", { date: languageDate(entry.created_at, i18n.language, { dateStyle: "medium", timeStyle: "short" }) });
}

/** The title and second line of a row. */
export function UnreadableRowText({ entry }: { entry: Entry }) {
  const { t } = useTranslation();
  const created = useCreated(entry);
  return (
    <span className="min-w-0 flex-1" data-unreadable>
      <span className="block truncate text-[13px] font-medium text-peach" data-entry-title title={t("unreadable.title")}>{t("unreadable.title")}</span>
      <span className="block truncate text-[11px] text-overlay0">{created}</span>
    </span>
  );
}

/** In place of the detail or of a card. */
export function UnreadableDetail({ entry, onDelete, card = false }: { entry: Entry; onDelete: (id: number) => void; card?: boolean }) {
  const { t } = useTranslation();
  const created = useCreated(entry);
  return (
    <div data-unreadable data-entry-item={card ? entry.id : undefined}
      className={card ? "flex flex-col gap-2 rounded-xl border border-peach/30 bg-mantle p-4" : "flex h-full flex-col gap-3 p-6"}>
      <div className="flex items-center gap-3">
        <span className="flex h-10 w-10 shrink-0 items-center justify-center rounded-lg bg-base text-xl">{entryTypeIcon(entry.entry_type)}</span>
        <div className="min-w-0">
          <div className="truncate font-semibold italic text-peach" data-entry-title>🔒 {t("unreadable.title")}</div>
          <div className="text-xs text-overlay0">{created}</div>
        </div>
      </div>
      <p className="text-xs leading-relaxed text-subtext0">{t("unreadable.detail")}</p>
      <div>
        <button type="button" className="rounded-lg bg-red/10 px-3 py-1.5 text-xs text-red hover:bg-red/20" data-action="delete" onClick={() => onDelete(entry.id)}>
          🗑 {t("mainWindow.trash")}
        </button>
      </div>
    </div>
  );
}
