// The tabs that choose which of the four kinds the entry is.

import { useTranslation } from "react-i18next";
import { ENTRY_TYPE_ICONS } from "../../lib/entries";

export const ENTRY_KINDS = ["password", "note", "card", "identity"] as const;

/** The form's kind of an entry, or "password" for a kind this form has no fields of. */
export const knownKind = (kind: string) => (ENTRY_KINDS.includes(kind as never) ? kind : "password");

export function EntryKindTabs(props: { kind: string; onChoose: (kind: string) => void }) {
  const { t } = useTranslation();
  return (
    <div className="grid grid-cols-4 gap-1 rounded-lg bg-base p-1" role="tablist">
      {ENTRY_KINDS.map((k) => (
        <button
          key={k}
          type="button"
          role="tab"
          aria-selected={props.kind === k}
          className={`rounded-md px-1 py-1.5 text-xs ${props.kind === k ? "bg-mauve text-base font-semibold" : "text-subtext0 hover:bg-surface0"}`}
          onClick={() => props.onChoose(k)}
        >
          {ENTRY_TYPE_ICONS[k]} {t(`entryDialog.types.${k}`)}
        </button>
      ))}
    </div>
  );
}
