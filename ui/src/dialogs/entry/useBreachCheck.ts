// The on-demand check of the typed password against the known breaches.

import { useCallback, useRef, useState } from "react";
import { api } from "../../api";

/** "idle" (not asked, or asked and failed), "checking", or how often the password was found. */
export type BreachState = "idle" | "checking" | number;

/** Owns the check's state. `forget` is called on every change of the form: it resets the state,
 *  and an answer asked for before it belongs to a password that may no longer be the one shown,
 *  so it is dropped. */
export function useBreachCheck() {
  const [breach, setBreach] = useState<BreachState>("idle");
  const formChanges = useRef(0);

  const forget = useCallback(() => {
    formChanges.current++;
    setBreach("idle");
  }, []);

  const check = (password: string) => {
    const asked = formChanges.current;
    const current = () => asked === formChanges.current;
    setBreach("checking");
    api.checkHibp(password).then(
      (count) => current() && setBreach(count),
      () => current() && setBreach("idle"),
    );
  };

  return { breach, check, forget };
}
