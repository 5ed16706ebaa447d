// The typed password's strength as a coloured bar and label, with the breach check beside it.

import { useTranslation } from "react-i18next";
import { strengthLabelKey, strengthLevel, type StrengthLevel } from "../../lib/strength";
import type { PasswordStrength } from "../../types";
import type { BreachState } from "./useBreachCheck";

// Text and bar colour of each level, in this order.
const STRENGTH_LEVEL_COLORS: Record<StrengthLevel, string> = {
  empty: "text-overlay0 bg-overlay0",
  veryWeak: "text-red bg-red",
  weak: "text-peach bg-peach",
  moderate: "text-yellow bg-yellow",
  strong: "text-green bg-green",
  veryStrong: "text-blue bg-blue",
};

export function PasswordStrengthRow(props: { strength: PasswordStrength; breach: BreachState; onCheckBreach: () => void }) {
  const { t } = useTranslation();
  const { strength, breach } = props;
  const level = strengthLevel(strength);
  const [textColor, barColor] = STRENGTH_LEVEL_COLORS[level].split(" ");
  return (
    <div className="flex items-center gap-2 text-xs">
      <div className="h-1.5 flex-1 overflow-hidden rounded bg-surface0">
        <div className={`h-full ${barColor}`} style={{ width: `${strength.score}%` }} />
      </div>
      <span className={textColor} data-strength={level}>{t(strengthLabelKey(level))}</span>
      {breach === "idle" || breach === "checking" ? (
        <button type="button" disabled={breach === "checking"} onClick={props.onCheckBreach} className="text-blue hover:underline disabled:opacity-60">
          {breach === "checking" ? t("entryDialog.hibp.checking") : t("entryDialog.hibp.check")}
        </button>
      ) : breach > 0 ? (
        <span className="text-red">{t("entryDialog.hibp.found", { count: breach })}</span>
      ) : (
        <span className="text-green">{t("entryDialog.hibp.safe")}</span>
      )}
    </div>
  );
}
