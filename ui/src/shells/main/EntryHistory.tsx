// The earlier secrets of the shown entry, for every kind: a login's earlier passwords, and what a
// change of kind or of the secret replaced (a note's text, a card's or an identity's data). The
// list is folded at first; each row is read only when the person asks to see or copy it, and a
// row shown stays hidden again once the entry changes.

import { useState } from "react";
import { useTranslation } from "react-i18next";
import { api } from "../../api";
import { copySecret } from "../../hooks/clipboard";
import { historyStamp } from "../../lib/dates";
import { earlierSecretLines } from "../../lib/earlierSecret";
import type { PasswordHistoryItem } from "../../types";

type Props = {
  entryId: number;
  entryType: string;
  history: PasswordHistoryItem[];
  clipboardClearSec: number;
};

const COPIED_MARK_MS = 1500;

export function EntryHistory({ entryId, entryType, history, clipboardClearSec }: Props) {
  const { t } = useTranslation();
  const [unfolded, setUnfolded] = useState(false);
  const [copied, setCopied] = useState<number | null>(null);
  const [shown, setShown] = useState<Record<number, string>>({});

  const copy = (id: number) =>
    api.getHistoryPassword(id, entryId).then((old) => copySecret(old, clipboardClearSec)).then(() => {
      setCopied(id);
      setTimeout(() => setCopied((c) => (c === id ? null : c)), COPIED_MARK_MS);
    }, () => {});
  const toggle = (id: number) => {
    if (id in shown) return setShown(({ [id]: _, ...rest }) => rest);
    api.getHistoryPassword(id, entryId).then((old) => setShown((s) => ({ ...s, [id]: old })), () => {});
  };

  if (history.length === 0) return null;
  const title = entryType === "password" ? t("entryDetail.passwordHistory", { count: history.length }) : t("secretHistory.title", { count: history.length });
  return (
    <div className="flex flex-col gap-1" data-history>
      <button type="button" className="self-start text-xs text-subtext0 hover:text-text" aria-expanded={unfolded} onClick={() => setUnfolded((v) => !v)}>
        {unfolded ? "▾" : "▸"} {title}
      </button>
      {unfolded && history.map((h) => (
        <div key={h.id} className="flex flex-col gap-1 rounded-md bg-mantle px-3 py-1.5 text-xs" data-history-row={h.id}>
          <div className="flex items-center gap-2">
            <span className="flex-1 font-mono text-overlay0">{historyStamp(h.changed_at)}</span>
            <button type="button" className="rounded bg-surface0 px-2 py-0.5 hover:bg-surface1" data-action="show-earlier" onClick={() => toggle(h.id)}>
              {h.id in shown ? t("common.hide") : t("common.show")}
            </button>
            <button type="button" className="rounded bg-surface0 px-2 py-0.5 hover:bg-surface1" data-action="copy-earlier" onClick={() => void copy(h.id)}>
              {copied === h.id ? t("entryDetail.copied") : t("entryDetail.copyBtn")}
            </button>
          </div>
          {h.id in shown && (
            <div className="flex flex-col gap-0.5 font-mono text-text" data-earlier-secret>
              {shown[h.id] === "" ? (
                <span className="text-overlay0">{t("secretHistory.empty")}</span>
              ) : (
                earlierSecretLines(shown[h.id]).map((line, i) => (
                  <span key={i} className="break-all whitespace-pre-wrap">
                    {line.labelKey !== null && <span className="text-overlay0">{t(line.labelKey)}: </span>}
                    {line.value}
                  </span>
                ))
              )}
            </div>
          )}
        </div>
      ))}
    </div>
  );
}
