// Searches the entries of every team category at once; a result opens its category.

import { useEffect, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { api } from "../../api";
import { PanelFrame } from "../../components/PanelFrame";
import type { TeamCategory, TeamEntry, TeamSearchPanelProps } from "../../types";

type Found = TeamEntry & { category: TeamCategory };

export default function TeamSearchPanel({ categories, onClose, onOpenCategory }: TeamSearchPanelProps) {
  const { t } = useTranslation();
  const [all, setAll] = useState<Found[]>([]);
  const [loading, setLoading] = useState(true);
  const [query, setQuery] = useState("");
  // Categories whose entries could not be read: the search says so rather than finding less.
  const [unread, setUnread] = useState<string[]>([]);

  useEffect(() => {
    let live = true;
    setLoading(true);
    const failed: string[] = [];
    Promise.all(categories.map((category) =>
      api.teamListEntries(category.id, category.enc_key).then((entries) => entries.map((e) => ({ ...e, category })), () => {
        failed.push(category.name);
        return [] as Found[];
      }),
    )).then((lists) => {
      if (!live) return;
      setAll(lists.flat());
      setUnread(failed);
    }).finally(() => live && setLoading(false));
    return () => {
      live = false;
    };
  }, [categories]);

  const shown = useMemo(() => {
    const q = query.trim().toLowerCase();
    if (q === "") return all;
    return all.filter((e) => [e.title, e.username, e.url, e.notes, e.category.name].some((text) => text.toLowerCase().includes(q)));
  }, [all, query]);

  const footer = (
    <div className="flex items-center justify-between text-xs">
      <span className="text-overlay0" data-found-count>{t("teamSearch.foundCount", { count: shown.length, total: all.length })}</span>
      <button type="button" className="rounded-lg bg-surface0 px-3 py-1.5 hover:bg-surface1" onClick={onClose}>{t("common.close")}</button>
    </div>
  );

  return (
    <PanelFrame name="teamSearch" icon="👥" title={t("teamSearch.title")} width="560px" maxHeight="80vh" onClose={onClose} footer={footer}
      tabs={<input autoFocus name="team_search" className="my-2 w-full rounded-lg border border-surface0 bg-base px-3 py-2 text-sm outline-none focus:border-mauve"
        placeholder={t("teamSearch.placeholder")} value={query} onChange={(e) => setQuery(e.target.value)} />}>
      {!loading && unread.length > 0 && (
        <p role="alert" className="mb-2 rounded-lg bg-red/10 px-3 py-2 text-xs text-red" data-team-search-error>
          {t("teamSearch.unreadCategories", { names: unread.join(", ") })}
        </p>
      )}
      {loading ? (
        <p className="py-6 text-center text-sm text-overlay0">{t("common.loading")}</p>
      ) : shown.length === 0 ? (
        <p className="py-6 text-center text-sm text-overlay0">{query.trim() ? t("teamSearch.noResults", { query }) : t("teamSearch.empty")}</p>
      ) : (
        <ul className="flex flex-col gap-1">
          {shown.map((entry) => (
            <li key={`${entry.category.id}/${entry.id}`}>
              <button type="button" className="flex w-full flex-col items-start rounded-lg bg-base px-3 py-2 text-left hover:bg-surface0" data-team-result={entry.title}
                onClick={() => {
                  onOpenCategory(entry.category);
                  onClose();
                }}>
                <span className="flex w-full items-center gap-2 text-sm">
                  <span className="min-w-0 flex-1 truncate">{entry.title}</span>
                  <span className="rounded-full bg-blue/15 px-2 py-0.5 text-[10px] text-blue">👥 {entry.category.name}</span>
                </span>
                {entry.username && <span className="text-xs text-subtext0">{entry.username}</span>}
                {entry.url && <span className="text-xs text-blue">{entry.url}</span>}
              </button>
            </li>
          ))}
        </ul>
      )}
    </PanelFrame>
  );
}
