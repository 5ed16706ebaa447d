// The quick-access window's page: a search field, at most twelve matching entries and one key
// to copy the highlighted entry's secret; Escape, ✕, a click outside or a finished copy hide the
// window. It never unlocks the vault and never changes entries.
//
// The page lives as long as the program and is only shown and hidden, so each opening is made to
// start afresh: whenever the page hides its window the search is emptied, so that the next
// opening shows no search from before, not even for a moment (a hide by the program, through the
// shortcut, takes the focus from the window first, and the page then hides it too, below); and
// whenever the window gains the focus the field takes it, so that typing goes into an empty box.

import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { api } from "../../api";
import { copySecret } from "../../hooks/clipboard";
import { entryTypeIcon, sessionIconUrl } from "../../lib/entries";
import { hideWindow, startDragging } from "../../platform";
import { DEFAULT_SHORTCUTS, loadShortcuts } from "../../shortcuts";
import { hideSplash } from "../../splash";
import type { Entry } from "../../types";
import { canCopy, copyTextOf } from "./copyText";
import { useQuickAccessList } from "./useQuickAccessList";

const HIDE_AFTER_COPY_MS = 700;
const HIDE_AFTER_BLUR_MS = 120;
const FAVICON_SIZE = 24;

/** The icon service's address, asked once per page like the main window does; until it answers,
 *  and when it fails, rows show their type icons. */
function useFaviconBase(): string {
  const [base, setBase] = useState("");
  useEffect(() => {
    let live = true;
    api.getFaviconServiceUrl().then((url) => live && setBase(url), () => {});
    return () => {
      live = false;
    };
  }, []);
  return base;
}

function shortcutText(): string {
  const stored = loadShortcuts().quickAccess;
  return typeof stored === "string" && stored !== "" ? stored : DEFAULT_SHORTCUTS.quickAccess;
}

const hideThisWindow = () => void hideWindow().catch(() => {});

function EntryIcon({ entry, base }: { entry: Entry; base: string }) {
  // The program asks the service by host alone, never the rest of the address, and keeps the
  // image for the run, as it does for the main window's rows.
  const favicon = sessionIconUrl(base, entry, FAVICON_SIZE);
  return (
    <div className="flex h-7 w-7 shrink-0 items-center justify-center rounded-lg bg-base text-sm">
      {favicon ? (
        <img src={favicon} alt="" className="h-4 w-4" onError={(e) => (e.currentTarget.style.display = "none")} />
      ) : (
        entryTypeIcon(entry.entry_type)
      )}
    </div>
  );
}

export function QuickAccessWindow() {
  const { t } = useTranslation();
  const [query, setQuery] = useState("");
  const [selected, setSelected] = useState(0);
  const [copiedId, setCopiedId] = useState<number | null>(null);
  const onLocked = useCallback(() => {
    setCopiedId(null);
    setSelected(0);
  }, []);
  const { entries, locked, loading } = useQuickAccessList(query, onLocked);
  const searchRef = useRef<HTMLInputElement>(null);
  const base = useFaviconBase();

  const hide = useCallback(() => {
    setQuery("");
    setSelected(0);
    hideThisWindow();
  }, []);
  useEffect(() => searchRef.current?.focus(), []);
  useEffect(() => {
    if (!loading) hideSplash();
  }, [loading]);

  // The pause after a copy ends with the window: left running, it would hide whatever the page
  // shows by then.
  const hideAfterCopy = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(hideAfterCopy.current), []);
  const copy = useCallback(async (entry: Entry | undefined) => {
    if (!entry || !canCopy(entry)) return;
    try {
      const secret = await api.getPassword(entry.id);
      await copySecret(copyTextOf(entry.entry_type, secret));
      setCopiedId(entry.id);
      clearTimeout(hideAfterCopy.current);
      hideAfterCopy.current = setTimeout(hide, HIDE_AFTER_COPY_MS);
    } catch {
      // Locked meanwhile or the clipboard refused: nothing to show, the window stays.
    }
  }, [hide]);

  // Handed the new list in the same step that draws it: with a later effect, a key pressed as
  // the rows appear would act on the list from before and copy another entry's secret.
  useLayoutEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") {
        hide();
      } else if (event.key === "ArrowDown") {
        event.preventDefault();
        setSelected((s) => Math.min(s + 1, entries.length - 1));
      } else if (event.key === "ArrowUp") {
        event.preventDefault();
        setSelected((s) => Math.max(s - 1, 0));
      } else if (event.key === "Enter") {
        event.preventDefault();
        void copy(entries[selected]);
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [entries, selected, copy, hide]);

  // Hide shortly after the window loses focus, unless it comes back first.
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const onBlur = () => {
      clearTimeout(timer);
      timer = setTimeout(hide, HIDE_AFTER_BLUR_MS);
    };
    // Every focus of the window puts the caret in the box: a window shown again (its search was
    // emptied as it hid) is typed into at once.
    const onFocus = () => {
      clearTimeout(timer);
      if (document.activeElement !== searchRef.current) searchRef.current?.focus();
    };
    window.addEventListener("blur", onBlur);
    window.addEventListener("focus", onFocus);
    return () => {
      clearTimeout(timer);
      window.removeEventListener("blur", onBlur);
      window.removeEventListener("focus", onFocus);
    };
  }, [hide]);

  const drag = (event: React.MouseEvent) => {
    if (event.button === 0) void startDragging().catch(() => {});
  };

  let body;
  if (loading) {
    body = <div className="py-8 text-center text-sm text-overlay0">{t("common.loading")}</div>;
  } else if (locked) {
    body = (
      <div className="flex flex-col items-center gap-3 px-6 py-10 text-center text-sm text-overlay0" data-view="locked">
        <span className="text-4xl">🔒</span>
        {t("quickAccess.locked")}
      </div>
    );
  } else if (entries.length === 0) {
    body = (
      <div className="py-8 text-center text-sm text-overlay0" data-view="empty">
        {query !== "" ? t("quickAccess.noResults") : t("quickAccess.noEntries")}
      </div>
    );
  } else {
    body = entries.map((entry, index) => {
      const copyable = canCopy(entry);
      const isSelected = index === selected;
      return (
        <div
          key={entry.id}
          data-entry-row={entry.id}
          data-selected={isSelected || undefined}
          onMouseMove={() => setSelected(index)}
          onClick={() => copyable && void copy(entry)}
          className={`flex items-center gap-3 rounded-lg px-3 py-2 ${isSelected ? "bg-surface0" : "hover:bg-surface0/60"} ${
            copyable ? "cursor-pointer" : "cursor-default opacity-60"
          }`}
        >
          <EntryIcon entry={entry} base={base} />
          <div className="min-w-0 flex-1">
            <div className="truncate text-sm text-text" data-entry-title>
              {entry.unreadable ? t("unreadable.title") : entry.title}
            </div>
            {entry.username !== "" && <div className="truncate text-xs text-overlay0">{entry.username}</div>}
          </div>
          {copiedId === entry.id ? (
            <span className="text-sm text-green" data-copied>
              ✓
            </span>
          ) : (
            isSelected && copyable && <span className="shrink-0 text-xs text-overlay0">{t("quickAccess.copyAction")}</span>
          )}
        </div>
      );
    });
  }

  return (
    <div className="flex h-screen flex-col overflow-hidden rounded-xl bg-mantle text-text select-none" data-screen="quickaccess">
      <div className="flex items-center gap-2 px-4 pt-3 pb-2">
        <span className="text-mauve" onMouseDown={drag}>
          🔐
        </span>
        <span className="flex-1 cursor-grab text-sm font-semibold" onMouseDown={drag}>
          {t("quickAccess.title")}
        </span>
        <button type="button" onClick={hide} className="rounded px-1.5 text-overlay0 hover:text-text" data-action="close">
          ✕
        </button>
      </div>
      <div className="px-3 pb-2">
        <div className="flex items-center gap-2 rounded-lg border border-surface0 bg-base px-3 py-2 focus-within:border-mauve">
          <span className="text-overlay0">⌕</span>
          <input
            ref={searchRef}
            value={query}
            onChange={(event) => {
              setQuery(event.target.value);
              setSelected(0);
            }}
            placeholder={t("quickAccess.searchPlaceholder")}
            className="flex-1 bg-transparent text-sm text-text placeholder:text-overlay0"
            // The field's frame shows the focus; the page-wide focus ring would draw a second one.
            style={{ outline: "none" }}
            data-field="search"
          />
        </div>
      </div>
      <div className="flex-1 overflow-y-auto px-2 pb-2" data-list>
        {body}
      </div>
      <div className="flex items-center justify-between border-t border-surface0 px-4 py-2 text-[10px] text-overlay0">
        <span>{t("quickAccess.footerHint")}</span>
        <span data-shortcut>{shortcutText()}</span>
      </div>
    </div>
  );
}
