// The vault's entry records as the native side answers them, and the input it takes to add or
// change one. Keys are the JSON keys of the answers (snake_case), in the order they are written.

/** The four kinds the screens know. Any other text is stored and given back unchanged, so a
 *  record may carry one of them or something else. */
export type EntryType = "password" | "note" | "card" | "identity";

/** One stored entry, as the lists answer it (`get_entries`, `get_trash`, ...). Title, username,
 *  url, notes, custom fields and tags come decrypted (a field that does not decrypt arrives as
 *  stored); the password stays encrypted until `get_password` asks for it. */
export type Entry = {
  /** Row id; the `id` argument of every entry command. */
  id: number;
  /** Title. */
  title: string;
  /** User name. */
  username: string;
  /** The password field as stored, still encrypted; screens only test whether it is empty. */
  password_enc: string;
  /** Address. */
  url: string;
  /** Notes. */
  notes: string;
  /** Category name ("General" by default). */
  category: string;
  /** Creation time as stored. */
  created_at: string;
  /** Time of the last change (for an entry in the trash: when it was deleted). */
  updated_at: string;
  /** Id of the entry's copy in the cloud; null until synchronised. */
  cloud_id: string | null;
  /** Time of the last local change of the content. */
  client_updated_at: string;
  /** In the trash. */
  is_deleted: boolean;
  /** Time of the last successful synchronisation of this row; null when changed since. */
  synced_at: string | null;
  /** Marked as favourite. */
  is_favorite: boolean;
  /** What the password field holds: a login's password, a note's text, or `CardData` /
   *  `IdentityData` as JSON text. */
  entry_type: EntryType | (string & {});
  /** A TOTP secret is stored; the secret itself never leaves the native side in a list. */
  has_totp: boolean;
  /** JSON text of a `CustomField[]`; "[]" when none. Text that does not parse counts as none. */
  custom_fields: string;
  /** Comma-separated tags; empty when none. */
  tags: string;
  /** When the entry was last copied or filled; null when never. */
  last_used_at: string | null;
  /** The entry does not open under this vault's key (written under another key): its texts
   *  come empty, and it is shown as unreadable, never edited. */
  unreadable?: boolean;
};

/** The content of an entry being added or changed (`add_entry`, `update_entry`). All plain text;
 *  the native side encrypts it. */
export type EntryInput = {
  /** Title. */
  title: string;
  /** User name. */
  username: string;
  /** A login's password, a note's text, or `CardData` / `IdentityData` as JSON text. */
  password: string;
  /** Address. */
  url: string;
  /** Notes. */
  notes: string;
  /** Category name. */
  category: string;
  /** Entry kind; "password" when left out. */
  entry_type?: EntryType | (string & {});
  /** TOTP secret (Base32); when updating, empty keeps the stored one. Empty when left out. */
  totp_secret?: string;
  /** JSON text of a `CustomField[]`; "[]" when left out. */
  custom_fields?: string;
  /** Comma-separated tags; empty when left out. */
  tags?: string;
};

/** One custom field of an entry, an element of the JSON list in `custom_fields`. */
export type CustomField = {
  /** The field's label. */
  key: string;
  /** Its value. */
  value: string;
};

/** A payment card, kept as JSON text in the password field of a `card` entry. */
export type CardData = {
  /** Card number as typed. */
  number: string;
  /** Expiry as typed (for example "12/27"). */
  expiry: string;
  /** Security code. */
  cvv: string;
};

/** An identity record, kept as JSON text in the password field of an `identity` entry. */
export type IdentityData = {
  /** Document number. */
  id_number: string;
  /** Date of birth as typed. */
  birth_date: string;
  /** Telephone number. */
  phone: string;
  /** Postal address. */
  address: string;
};

/** The current one-time code of an entry (`get_totp_code`). */
export type TotpCode = {
  /** Six digits, zero-padded. */
  code: string;
  /** Seconds until the code changes, 1 to 30. */
  seconds_remaining: number;
};

/** One archived password of an entry (`get_password_history`); the password itself comes from
 *  `get_history_password`. */
export type PasswordHistoryItem = {
  /** Row id of the history record; the `historyId` argument of `get_history_password`. */
  id: number;
  /** Id of the entry it belongs to. */
  entry_id: number;
  /** When the password was replaced. */
  changed_at: string;
};

/** The password-health audit over the logins not in the trash (`vault_health`). */
export type HealthReport = {
  /** Number of logins audited. */
  total: number;
  /** Ids of logins whose strength score is below 40. */
  weak_ids: number[];
  /** Ids of logins unchanged for more whole days than the maximum age. */
  old_ids: number[];
  /** Groups of two or more ids that share one password. */
  reused_groups: number[][];
};
