// What a bulk delete or move could not do: how many ticked entries were left as they were, which
// ones and the native side's own reason for each, drawn like the list's error bar until dismissed
// or until the next bulk action. The entries that were deleted or moved stay so.

import { useTranslation } from "react-i18next";
import { nativeText } from "../../i18n/nativeMessages";

export type UndeletedEntry = { id: number; title: string; error: string };
export type BulkFailureKind = "delete" | "move";

const HEADINGS: Record<BulkFailureKind, string> = { delete: "mainWindow.bulkDeleteFailed", move: "mainWindow.bulkMoveFailed" };

export function BulkDeleteFailures({ kind, failures, onDismiss }: { kind: BulkFailureKind; failures: readonly UndeletedEntry[]; onDismiss: () => void }) {
  const { t } = useTranslation();
  if (failures.length === 0) return null;
  return (
    <div className="flex items-start gap-2 border-b border-red/30 bg-red/10 px-3 py-2 text-xs text-red" role="alert" data-bulk-failures={kind}>
      <div className="min-w-0 flex-1">
        <div>{t(HEADINGS[kind], { count: failures.length })}</div>
        <ul className="mt-1 flex flex-col gap-0.5">
          {failures.map((failure) => (
            <li key={failure.id} className="break-words" data-undeleted={failure.id}>
              <span className="font-semibold">{failure.title}</span>: {nativeText(failure.error)}
            </li>
          ))}
        </ul>
      </div>
      <button type="button" onClick={onDismiss}>✕</button>
    </div>
  );
}
