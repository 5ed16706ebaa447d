// The quick-access window's list: asks whether the vault is locked and, when it is open, the
// first entries matching the query. Every change of the query asks at once (no debounce) and
// answers are applied in the order they arrive. Any failure counts as locked.
//
// The window's page lives as long as the program and is only shown and hidden, so a list loaded
// before a lock or a sign-out would otherwise still be on screen when the window comes back:
// each time the window gains focus the lock state is asked again; a locked vault drops the list,
// an open one reloads it for the same query (the vault may now belong to someone else).

import { useCallback, useEffect, useRef, useState } from "react";
import { api } from "../../api";
import type { Entry } from "../../types";

export const MAX_ROWS = 12;

export type QuickAccessList = { entries: Entry[]; locked: boolean; loading: boolean };

async function fetchList(query: string): Promise<{ entries: Entry[]; locked: boolean }> {
  try {
    if (await api.isLocked()) return { entries: [], locked: true };
    const found = await api.getEntries(null, query);
    return { entries: found.slice(0, MAX_ROWS), locked: false };
  } catch {
    return { entries: [], locked: true };
  }
}

/** The list for `query`; `onLocked` runs whenever an answer shows the vault locked. */
export function useQuickAccessList(query: string, onLocked: () => void): QuickAccessList {
  const [list, setList] = useState<QuickAccessList>({ entries: [], locked: false, loading: true });
  const queryRef = useRef(query);
  queryRef.current = query;
  const onLockedRef = useRef(onLocked);
  onLockedRef.current = onLocked;
  const mounted = useRef(true);

  const load = useCallback((text: string) => {
    fetchList(text).then((answer) => {
      if (!mounted.current) return;
      if (answer.locked) onLockedRef.current();
      setList({ ...answer, loading: false });
    });
  }, []);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  useEffect(() => load(query), [query, load]);

  const lockedRef = useRef(list.locked);
  lockedRef.current = list.locked;
  useEffect(() => {
    // A locked view stays locked until the user types.
    const recheck = () => {
      if (!lockedRef.current) load(queryRef.current);
    };
    window.addEventListener("focus", recheck);
    return () => window.removeEventListener("focus", recheck);
  }, [load]);

  return list;
}
