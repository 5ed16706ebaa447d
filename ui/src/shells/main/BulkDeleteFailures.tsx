// What a bulk delete could not do: which ticked entries are still in the vault and the native
// side's own reason for each, drawn like the list's error bar until dismissed or until the next
// bulk delete. The entries that were deleted stay deleted.

import { useTranslation } from "react-i18next";

export type UndeletedEntry = { id: number; title: string; error: string };

export function BulkDeleteFailures({ failures, onDismiss }: { failures: readonly UndeletedEntry[]; onDismiss: () => void }) {
  const { t } = useTranslation();
  if (failures.length === 0) return null;
  return (
    <div className="flex items-start gap-2 border-b border-red/30 bg-red/10 px-3 py-2 text-xs text-red" role="alert" data-bulk-failures>
      <div className="min-w-0 flex-1">
        <div>{t("mainWindow.bulkDeleteFailed", { count: failures.length })}</div>
        <ul className="mt-1 flex flex-col gap-0.5">
          {failures.map((failure) => (
            <li key={failure.id} className="break-words" data-undeleted={failure.id}>
              <span className="font-semibold">{failure.title}</span>: {failure.error}
            </li>
          ))}
        </ul>
      </div>
      <button type="button" onClick={onDismiss}>✕</button>
    </div>
  );
}
