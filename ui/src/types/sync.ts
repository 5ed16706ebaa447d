// The state of the entry synchronisation with the account.

/** Where the synchronisation stands. */
export type SyncState = "Idle" | "Syncing" | "Ok" | "Error";

/** The sync status (`get_sync_status`); kept in memory only, "Idle" at every start. */
export type SyncStatus = {
  /** Current state. */
  state: SyncState;
  /** RFC 3339 UTC time at which the last good pass ended; null when none did. */
  last_sync: string | null;
  /** Message of the last recorded failure; null when there is none. */
  error: string | null;
  /** Entries the last recorded pass could not sync (its `error` says how many); 0 when none. */
  failed_entries?: number;
  /** Entries here that do not open under the vault's key, which no pass sends or overwrites. */
  unreadable_entries?: number;
};

/** The counters of one sync pass (`trigger_sync`). */
export type SyncStats = {
  /** Remote rows created or updated from local entries. */
  uploaded: number;
  /** Local entries created or overwritten from remote rows. */
  downloaded: number;
  /** Deletions carried either way (local entries marked deleted plus remote rows flagged). */
  deleted: number;
  /** Entries whose step failed and was skipped. */
  errors: number;
};
