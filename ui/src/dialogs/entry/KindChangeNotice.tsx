// What a kind change does to a stored entry, said before it happens: what the new kind keeps of
// the entry, that it starts without a secret of its own, and that the secret of the kind it
// leaves (password, note text, card or identity data) goes, when saved, to the entry's history,
// which its detail shows for every kind. Nothing of that secret is drawn here.

import { useTranslation } from "react-i18next";
import { knownKind } from "./EntryKindTabs";

type Props = {
  /** The kind the entry has now and the one chosen. */
  from: string;
  to: string;
  onConfirm: () => void;
  onCancel: () => void;
};

export function KindChangeNotice({ from, to, onConfirm, onCancel }: Props) {
  const { t } = useTranslation();
  const toKind = knownKind(to);
  const kindName = t(`entryDialog.types.${toKind}`);
  return (
    <div className="flex flex-col gap-2 rounded-lg border border-yellow/40 bg-yellow/10 px-3 py-2 text-xs text-text" role="alert" data-notice="kind-change">
      <p className="font-semibold">{t("kindChange.title", { kind: kindName })}</p>
      <p data-notice-keeps>{t(`kindChange.keeps.${toKind}`)}</p>
      <p data-notice-moves>{t(`kindChange.moves.${knownKind(from)}`)}</p>
      <div className="flex justify-end gap-2">
        <button type="button" className="rounded-md bg-surface0 px-3 py-1 hover:bg-surface1" data-action="keep-kind" onClick={onCancel}>
          {t("common.cancel")}
        </button>
        <button type="button" className="rounded-md bg-mauve px-3 py-1 font-semibold text-base hover:bg-mauve-strong" data-action="change-kind" onClick={onConfirm}>
          {t("kindChange.confirm", { kind: kindName })}
        </button>
      </div>
    </div>
  );
}

/** The line that stays under the tabs once the kind was changed, until the entry is saved. */
export function KindChangeReminder({ from }: { from: string }) {
  const { t } = useTranslation();
  return (
    <p className="rounded-lg bg-yellow/10 px-3 py-1.5 text-[11px] text-yellow" data-notice="kind-changed">
      {t(`kindChange.pending.${knownKind(from)}`)}
    </p>
  );
}
