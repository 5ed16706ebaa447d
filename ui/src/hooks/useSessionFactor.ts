// Giving the account's second factor on an open vault whose session the account has outgrown
// (the factor was turned on elsewhere after this device signed in). The native side verifies the
// code as the sign-in does and runs the pass at once; its events then bring the lists and the
// status up to date, so nothing more is read here.

import { useCallback } from "react";
import { api } from "../api";
import { nativeError } from "../i18n/nativeMessages";

/** The status error that says this device's session is below the account's assurance. */
export const DEVICE_NEEDS_FACTOR = "Este dispositivo necesita tu segundo factor";

/** Whether a sync status's error is the one the factor mends. */
export function needsSessionFactor(error: string | null | undefined): boolean {
  return error === DEVICE_NEEDS_FACTOR;
}

/** `raise(code)` answers null once the factor was accepted, else the text to show. */
export function useSessionFactor(): { raise: (code: string) => Promise<string | null> } {
  const raise = useCallback(async (code: string) => {
    try {
      await api.cloudMfaRaiseSession(code.replace(/\s+/g, ""));
      return null;
    } catch (thrown) {
      return nativeError(thrown);
    }
  }, []);
  return { raise };
}
