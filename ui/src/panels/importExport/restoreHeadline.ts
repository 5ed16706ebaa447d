// The headline of a backup restore: how many entries came back, and how many the vault already
// held. A restore of a backup whose entries the device still has adds nothing, and "0 restored"
// alone would read like a failure: it says instead that they were already there.

import type { TFunction } from "i18next";

/** The restore's answer as the headline reads it; `already_present` may be missing from an
 *  older answer, which counts as none. */
export type RestoreCounts = { added: number; already_present?: number };

export function restoreHeadline(t: TFunction, { added, already_present: present = 0 }: RestoreCounts): string {
  const restored = t("importExport.backup.restored", { count: added });
  if (present <= 0) return restored;
  if (added === 0) return t("restoreAnswer.allPresent", { count: present });
  return t("restoreAnswer.alsoPresent", { count: present, restored });
}
