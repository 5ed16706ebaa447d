// Records of the online services: recovery codes, breached-password check, Discord and sends.

/** The recovery codes stored on this device (`recovery_status`). */
export type RecoveryStatus = {
  /** At least one unused code is stored. */
  active: boolean;
  /** Number of unused codes stored. */
  remaining: number;
  /** New codes wait for the person to confirm having saved them. */
  pending?: boolean;
  /** The codes were from an earlier version and are void: the person should make new ones. */
  renew?: boolean;
  /** A master-password change could not yet revoke the previous codes in the account. */
  retirement_owed?: boolean;
};

/** What a recovery code gave back once the vault it opened was unlocked (`recovery_unlock`). */
export type RecoveredVault = {
  /** The master password the code's record held. */
  master_password: string;
  /** The second factor the sign-in must still verify, or null. */
  factor_id: string | null;
};

/** One login whose password was found in the breach corpus (`vault_check_pwned`). */
export type PwnedHit = {
  /** Id of the local entry. */
  id: number;
  /** How often the password occurs in the corpus. */
  hit_count: number;
};

/** The account's Discord link (`cloud_discord_status`). */
export type DiscordStatus = {
  /** A Discord account is linked. */
  linked: boolean;
  /** The linked Discord user's id; null when not linked. */
  discord_user_id: string | null;
  /** The linked Discord user's name; null when not linked. */
  discord_username: string | null;
};

/** A new share link (`cloud_send_create`). */
export type SendLink = {
  /** The share link; its fragment carries the key, so it is shown once and never stored. */
  url: string;
  /** Id of the send; the `sendId` argument of `cloud_send_delete`. */
  id: string;
  /** RFC 3339 time at which the link stops working. */
  expires_at: string;
};

/** One of the user's sends (`cloud_send_list`), newest first; every member always present. */
export type SendSummary = {
  /** Id of the send; empty when the backend gave none. */
  id: string;
  /** The name the sender gave it. */
  name: string;
  /** RFC 3339 time at which it expires. */
  expires_at: string;
  /** How many times it may be opened (1 when the backend gave none). */
  max_views: number;
  /** How many times it was opened. */
  view_count: number;
  /** When it was created. */
  created_at: string;
};

/** Whether this program's extension service serves, and when it does not, who holds its address
 *  ("127.0.0.1:49153") instead: another Tolvarium on this machine, or another program. */
export type ExtensionServiceStatus = {
  state: "starting" | "serving" | "held_by_tolvarium" | "held_by_other" | "failed";
  address: string;
  reason: string;
};
