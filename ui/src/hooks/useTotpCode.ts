// The live TOTP code of one entry while `active` and the window is shown: asked at once, then its
// seconds counted down in the page, and asked again only when they run out (when the code turns
// over), not every second. A failed ask keeps the last code and is tried again a second later; a
// reply that arrives after the caller went away is dropped. A hidden window keeps no timer: it
// asks again when it is shown.

import { useEffect, useState } from "react";
import { api } from "../api";
import type { TotpCode } from "../types";
import { usePageShown } from "./usePageShown";

const SECOND_MS = 1000;

export function useTotpCode(id: number | undefined, active: boolean): TotpCode | null {
  const [code, setCode] = useState<TotpCode | null>(null);
  const shown = usePageShown();
  useEffect(() => setCode(null), [id, active]);
  useEffect(() => {
    if (id === undefined || !active || !shown) return;
    let live = true;
    let timer: ReturnType<typeof setTimeout> | undefined;
    // When the code last asked turns over; the seconds shown are counted from it.
    let turnsAt = 0;
    const tick = () => {
      const left = Math.ceil((turnsAt - Date.now()) / SECOND_MS);
      if (left <= 0) return void ask();
      setCode((c) => (c && c.seconds_remaining !== left ? { ...c, seconds_remaining: left } : c));
      // The next whole second before the turn, so the count moves when it should.
      timer = setTimeout(tick, (turnsAt - Date.now()) % SECOND_MS || SECOND_MS);
    };
    const ask = () =>
      api.getTotpCode(id).then(
        (c) => {
          if (!live) return;
          turnsAt = Date.now() + c.seconds_remaining * SECOND_MS;
          setCode(c);
          timer = setTimeout(tick, SECOND_MS);
        },
        () => void (live && (timer = setTimeout(ask, SECOND_MS))),
      );
    void ask();
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [id, active, shown]);
  return code;
}
