// useProfile: the signed-in account's profile values (display name, avatar) and the idle lock's
// minutes, read when the vault opens and changed from the settings.
//
// Invariants:
// - The idle lock's minutes are read on their own: a failing name or avatar read never leaves
//   the idle lock off.
// - A profile reply that arrives after the user changed a value keeps the user's value.
// - Offline or without an account, the values stored in the vault stay.

import { useCallback, useMemo, useRef, useState } from "react";
import { api } from "../api";

const ignore = () => {};

export function useProfile() {
  const [autoLockMin, setAutoLockMin] = useState(0);
  const [displayName, setDisplayName] = useState("");
  const [avatarUrl, setAvatarUrl] = useState("");
  // Bumped by each change the user makes to the display name and to the avatar; a profile reply
  // asked for before such a change does not overwrite it.
  const profileEdits = useRef({ name: 0, avatar: 0 });

  const loadProfile = useCallback(async () => {
    const edits = { ...profileEdits.current };
    const nameKept = () => edits.name !== profileEdits.current.name;
    const avatarKept = () => edits.avatar !== profileEdits.current.avatar;
    const readMinutes = api.getVaultSetting("auto_lock_minutes").then(
      (minutes) => setAutoLockMin(minutes ? Number.parseInt(minutes, 10) : 0),
      ignore,
    );
    try {
      const [name, avatar] = await Promise.all([api.getVaultSetting("display_name"), api.getStoredAvatar()]);
      if (!nameKept()) setDisplayName(name ?? "");
      if (!avatarKept()) setAvatarUrl(avatar ?? "");
    } catch {
      await readMinutes;
      return;
    }
    await readMinutes;
    try {
      const profile = await api.cloudFetchProfile();
      if (profile.display_name && !nameKept()) {
        setDisplayName(profile.display_name);
        await api.setVaultSetting("display_name", profile.display_name).catch(ignore);
      }
      if (profile.avatar_url && !avatarKept()) {
        setAvatarUrl(profile.avatar_url);
        await api.setVaultSetting("avatar_url", profile.avatar_url).catch(ignore);
      }
    } catch {
      // Offline or without an account: the local values stay.
    }
  }, []);

  /** The name given at registration, stored in the new vault. */
  const adoptRegisteredName = useCallback(async (name: string) => {
    setDisplayName(name);
    await api.setVaultSetting("display_name", name).catch(ignore);
  }, []);

  /** On sign-out: the next account's vault does not inherit the idle lock's minutes. */
  const forgetAutoLock = useCallback(() => setAutoLockMin(0), []);

  const updateAutoLock = useCallback(async (minutes: number) => {
    setAutoLockMin(minutes);
    await api.setVaultSetting("auto_lock_minutes", String(minutes)).catch(ignore);
  }, []);

  const updateDisplayName = useCallback(async (name: string) => {
    profileEdits.current.name++;
    setDisplayName(name);
    await api.setVaultSetting("display_name", name).catch(ignore);
    await api.cloudSetDisplayName(name).catch(ignore);
  }, []);

  const uploadAvatar = useCallback(async (file: File): Promise<string> => {
    const { resizeImageToSquare } = await import("../lib/resizeImageToSquare");
    const image = await resizeImageToSquare(file);
    const url = await api.cloudUploadAvatar(image.imageBytes, image.fileName, image.mimeType);
    profileEdits.current.avatar++;
    setAvatarUrl(url);
    return url;
  }, []);

  const removeAvatar = useCallback(async () => {
    await api.cloudRemoveAvatar();
    profileEdits.current.avatar++;
    setAvatarUrl("");
  }, []);

  return useMemo(
    () => ({
      autoLockMin, displayName, avatarUrl,
      loadProfile, adoptRegisteredName, forgetAutoLock, updateAutoLock, updateDisplayName, uploadAvatar, removeAvatar,
    }),
    [autoLockMin, displayName, avatarUrl, loadProfile, adoptRegisteredName, forgetAutoLock, updateAutoLock, updateDisplayName, uploadAvatar, removeAvatar],
  );
}

export type ProfileState = ReturnType<typeof useProfile>;
