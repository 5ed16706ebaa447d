// The face of the stored account on its locked vault: the avatar and the display name, both
// readable while the vault is locked.

import { useEffect, useState } from "react";
import { api } from "../../api";

/** Owns the two, read once each time the screen is shown; null while unknown, when none is
 *  stored, or when a read failed (the screen then shows the initial and the product name). */
export function useStoredProfile(): { avatar: string | null; displayName: string | null } {
  const [avatar, setAvatar] = useState<string | null>(null);
  const [displayName, setDisplayName] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    api.getStoredAvatar().then((url) => live && setAvatar(url), () => {});
    api.getVaultSetting("display_name").then((name) => live && setDisplayName(name), () => {});
    return () => {
      live = false;
    };
  }, []);
  return { avatar, displayName };
}
