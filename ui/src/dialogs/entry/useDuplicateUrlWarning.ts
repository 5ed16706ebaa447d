// The warning that other entries already keep the address being typed.

import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { api } from "../../api";

export const DUPLICATE_URL_CHECK_DELAY_MS = 600;

/** Owns the warning text (null when there is none) and the one pending check. `recheck` is
 *  called with every new address: it cancels the pending check; a blank address removes the
 *  warning at once, any other is looked up once typing has paused for the delay. The edited entry
 *  (`ownId`) never counts as a duplicate of itself; a failed look-up removes the warning. */
export function useDuplicateUrlWarning(ownId: number | undefined) {
  const { t } = useTranslation();
  const [warning, setWarning] = useState<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);

  const recheck = (url: string) => {
    clearTimeout(timer.current);
    const trimmed = url.trim();
    if (trimmed === "") {
      setWarning(null);
      return;
    }
    timer.current = setTimeout(() => {
      api.findEntriesByUrl(trimmed).then(
        (found) => {
          const others = found.filter((e) => e.id !== ownId);
          setWarning(
            others.length === 0
              ? null
              : t("entryDialog.dupWarning", { count: others.length, titles: others.map((e) => e.title).join(", ") }),
          );
        },
        () => setWarning(null),
      );
    }, DUPLICATE_URL_CHECK_DELAY_MS);
  };

  return { warning, recheck };
}
