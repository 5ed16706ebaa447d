// Records of the vault's own services: the access log and the automatic backups.

/** One access-log row (`get_access_log`), newest first. */
export type AccessLogEntry = {
  /** Row id. */
  id: number;
  /** What happened ("unlock_ok", "cloud_login", "ext_fill", ...); the screens translate it. */
  event_type: string;
  /** Free detail; may be empty. */
  detail: string;
  /** SQLite's own UTC text "YYYY-MM-DD HH:MM:SS", without a zone mark. */
  created_at: string;
};

/** The automatic-backup settings (`get_auto_backup_config`). */
export type AutoBackupConfig = {
  /** Backups run on their schedule. */
  enabled: boolean;
  /** Hours between backups; 168 when unset or unreadable. */
  interval_hours: number;
  /** Folder the backup files go to; null when none is chosen. */
  dir: string | null;
  /** RFC 3339 time of the last automatic backup; null when none ran. */
  last_backup: string | null;
  /** Hour of the day (0 to 23) a backup prefers; -1 for any hour. */
  preferred_hour: number;
  /** Why the scheduled backups have failed since the last one written; null when they work. */
  failure?: AutoBackupFailure | null;
};

/** A scheduled backup that keeps failing, as the background check recorded it. */
export type AutoBackupFailure = {
  /** "unreadable_entries", "database", "cipher", "write" or "other". */
  kind: string;
  /** The failure's text (entries named by id). */
  detail: string;
  /** RFC 3339 time of the first failure. */
  since: string;
  /** Failed attempts since then. */
  attempts: number;
  /** RFC 3339 time of the next attempt. */
  next_attempt: string;
};
