// The result of an import or a restore, kept on screen until the user dismisses it: how many
// entries were added, how many records of the file were left out and why, and what the imported
// entries held that the import does not keep ("2 campos personalizados, 1 carpeta y 1 favorito
// no se importan"), so that nothing a file held disappears without a word.

import { useTranslation } from "react-i18next";
import type { LeftOut, LeftOutKind, SkipReason, Skipped } from "../../lib/importers";

export type Outcome = {
  /** The success text of the action, with the count added. */
  headline: string;
  /** Records of the file left out, by reason; `refused` are entries the vault or the team would not add. */
  skipped: Skipped & { refused?: number };
  /** What the imported entries held that was not kept, by kind. */
  leftOut?: LeftOut;
};

const REASONS: readonly (SkipReason | "refused")[] = ["cards", "identities", "unreadable", "empty", "untitled", "recycled", "refused"];
const KINDS: readonly LeftOutKind[] = ["customFields", "extraUrls", "folders", "groups", "favorites"];

export function ImportOutcome({ outcome, onDismiss }: { outcome: Outcome; onDismiss: () => void }) {
  const { t, i18n } = useTranslation();
  const shown = REASONS.filter((reason) => (outcome.skipped[reason] ?? 0) > 0);
  const total = shown.reduce((sum, reason) => sum + (outcome.skipped[reason] ?? 0), 0);
  const reasonText = (reason: SkipReason | "refused") =>
    t(reason === "empty" ? "importLeftOut.empty" : `importExport.result.${reason}`, { count: outcome.skipped[reason] });
  const kinds = KINDS.filter((kind) => (outcome.leftOut?.[kind] ?? 0) > 0);
  const kindTotal = kinds.reduce((sum, kind) => sum + (outcome.leftOut?.[kind] ?? 0), 0);
  const kindList = new Intl.ListFormat(i18n.language, { type: "conjunction" }).format(
    kinds.map((kind) => t(`importLeftOut.${kind}`, { count: outcome.leftOut?.[kind] })),
  );
  return (
    <div className="flex flex-col gap-1 rounded-lg border border-surface0 bg-base p-2 text-xs" role="status" data-import-result>
      <div className="text-green" data-result-added data-message="ok">{outcome.headline}</div>
      {total > 0 && (
        <div className="text-yellow" data-result-skipped>
          <div>{t("importExport.result.skipped", { count: total })}</div>
          <ul className="list-disc pl-4">
            {shown.map((reason) => (
              <li key={reason} data-skip={reason}>{reasonText(reason)}</li>
            ))}
          </ul>
        </div>
      )}
      {kindTotal > 0 && (
        <div className="text-yellow" data-result-left-out>
          {t("importLeftOut.sentence", { count: kindTotal, list: kindList })}
        </div>
      )}
      <button type="button" className="self-end rounded-md bg-surface0 px-2 py-1 text-text hover:bg-surface1" data-dismiss-result onClick={onDismiss}>
        {t("importExport.result.dismiss")}
      </button>
    </div>
  );
}
