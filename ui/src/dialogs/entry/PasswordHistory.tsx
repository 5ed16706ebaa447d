// The earlier passwords of a login, folded by default, each copied on request.

import { useState } from "react";
import { useTranslation } from "react-i18next";
import { api } from "../../api";
import { copySecret } from "../../hooks/clipboard";
import { historyStamp } from "../../lib/dates";
import type { PasswordHistoryItem } from "../../types";

const COPIED_MARK_MS = 1500;

/** Owns whether the list is unfolded and which row was copied last (marked for a moment). The
 *  earlier password is read only when copied; a failed read or copy shows nothing. */
export function PasswordHistory(props: { entryId: number; history: PasswordHistoryItem[] }) {
  const { t } = useTranslation();
  const [unfolded, setUnfolded] = useState(false);
  const [copied, setCopied] = useState<number | null>(null);

  const copy = (item: PasswordHistoryItem) => {
    api
      .getHistoryPassword(item.id, props.entryId)
      .then((text) => copySecret(text))
      .then(() => {
        setCopied(item.id);
        setTimeout(() => setCopied(null), COPIED_MARK_MS);
      })
      .catch(() => {});
  };

  return (
    <div className="text-xs">
      <button type="button" className="text-subtext0" onClick={() => setUnfolded((v) => !v)}>
        {unfolded ? "▾" : "▸"} {t("entryDialog.history", { count: props.history.length })}
      </button>
      {unfolded &&
        props.history.map((h) => (
          <div key={h.id} className="flex items-center justify-between py-0.5 text-overlay1">
            <span>{historyStamp(h.changed_at)}</span>
            <button type="button" className="text-blue" onClick={() => copy(h)}>
              {copied === h.id ? t("entryDialog.copiedHistory") : t("entryDialog.copyHistory")}
            </button>
          </div>
        ))}
    </div>
  );
}
