// The live TOTP code of one entry: asked at once and then every second while `active`; a failed
// poll keeps the last code, and a reply that arrives after the caller went away is dropped.

import { useEffect, useState } from "react";
import { api } from "../api";
import type { TotpCode } from "../types";

export function useTotpCode(id: number | undefined, active: boolean): TotpCode | null {
  const [code, setCode] = useState<TotpCode | null>(null);
  useEffect(() => {
    setCode(null);
    if (id === undefined || !active) return;
    let live = true;
    const poll = () => api.getTotpCode(id).then((c) => live && setCode(c), () => {});
    void poll();
    const timer = setInterval(poll, 1000);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [id, active]);
  return code;
}
