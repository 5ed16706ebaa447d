// The result of an import or a restore, kept on screen until the user dismisses it: how many
// entries were added, and how many records of the file were left out and why, so that nothing a
// file held disappears without a word.

import { useTranslation } from "react-i18next";
import type { SkipReason, Skipped } from "../../lib/importers";

export type Outcome = {
  /** The success text of the action, with the count added. */
  headline: string;
  /** Records of the file left out, by reason; `refused` are entries the vault or the team would not add. */
  skipped: Skipped & { refused?: number };
};

const REASONS: readonly (SkipReason | "refused")[] = ["cards", "identities", "unreadable", "untitled", "recycled", "refused"];

export function ImportOutcome({ outcome, onDismiss }: { outcome: Outcome; onDismiss: () => void }) {
  const { t } = useTranslation();
  const shown = REASONS.filter((reason) => (outcome.skipped[reason] ?? 0) > 0);
  const total = shown.reduce((sum, reason) => sum + (outcome.skipped[reason] ?? 0), 0);
  return (
    <div className="flex flex-col gap-1 rounded-lg border border-surface0 bg-base p-2 text-xs" role="status" data-import-result>
      <div className="text-green" data-result-added data-message="ok">{outcome.headline}</div>
      {total > 0 && (
        <div className="text-yellow" data-result-skipped>
          <div>{t("importExport.result.skipped", { count: total })}</div>
          <ul className="list-disc pl-4">
            {shown.map((reason) => (
              <li key={reason} data-skip={reason}>{t(`importExport.result.${reason}`, { count: outcome.skipped[reason] })}</li>
            ))}
          </ul>
        </div>
      )}
      <button type="button" className="self-end rounded-md bg-surface0 px-2 py-1 text-text hover:bg-surface1" data-dismiss-result onClick={onDismiss}>
        {t("importExport.result.dismiss")}
      </button>
    </div>
  );
}
