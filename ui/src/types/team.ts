// Records of the team categories: categories, their entries, members, invitations and audit log.
// Every id here is the backend's text id, not a local row number.

/** A team category (`team_list_categories`, `team_create_category`). */
export type TeamCategory = {
  /** Category id; the `categoryId` argument of every other team command. */
  id: string;
  /** Account id of the user who created it. */
  owner_id: string;
  /** Display name. */
  name: string;
  /** The category key, standard Base64 of 32 bytes; the `encKey` argument of the entry commands.
   *  Kept in memory only. */
  enc_key: string;
  /** Creation time as the backend writes it. */
  created_at: string;
};

/** A team role. The owner is the account named by the category's `owner_id`; the screens offer
 *  "admin" and "member". Other texts are passed on unchanged. */
export type TeamRole = "owner" | "admin" | "member";

/** The content of a team entry being added or changed (the `entry` argument of `team_add_entry`
 *  and `team_update_entry`). Every field is required; nothing is trimmed. */
export type TeamEntryInput = {
  /** Title, stored in clear. */
  title: string;
  /** User name. */
  username: string;
  /** Password. */
  password: string;
  /** Address. */
  url: string;
  /** Notes. */
  notes: string;
  /** TOTP secret; empty when none. */
  totp_secret: string;
};

/** One entry of a team category (`team_list_entries`, `team_add_entry`): the content fields of
 *  `TeamEntryInput` with every secret already decrypted with the category key, in clear, plus
 *  the row's own fields. Every value is text, never null. */
export type TeamEntry = {
  /** Entry id; the `entryId` argument of `team_update_entry` and `team_delete_entry`. */
  id: string;
  /** Id of its category. */
  team_category_id: string;
  /** Account id of whoever added it. */
  created_by: string;
} & TeamEntryInput & {
  /** Creation time as the backend writes it. */
  created_at: string;
  /** Time of the last change as the backend writes it. */
  updated_at: string;
};

/** One member of a team category (`team_list_members`). */
export type TeamMember = {
  /** Membership row id. */
  id: string;
  /** Id of the category. */
  team_category_id: string;
  /** The member's account id; the `memberId` argument of the member commands. */
  member_id: string;
  /** The member's e-mail; null when the backend does not show it. */
  member_email: string | null;
  /** Display name; may be empty. */
  display_name: string;
  /** Avatar address; empty when none. */
  avatar_url: string;
  /** When the member joined, as the backend writes it. */
  joined_at: string;
  /** Role; "member" when the backend gives none. */
  role: TeamRole | (string & {});
};

/** One invitation of a team category (`team_list_invitations`), oldest first. */
export type TeamInvitation = {
  /** Invitation id; the `invitationId` argument of `team_revoke_invitation`. */
  id: string;
  /** Id of the category. */
  team_category_id: string;
  /** The invited address, trimmed and lower-cased. */
  invitee_email: string;
  /** "pending" until accepted. */
  status: string;
  /** When it was made or last renewed. */
  created_at: string;
};

/** What `team_invite` did. A mail that could not be sent is reported here, not as a failure. */
export type TeamInviteResult = {
  /** The invitation token; the screens build the invitation link from it. */
  token: string;
  /** The invitation e-mail was accepted for delivery. */
  email_sent: boolean;
  /** Why it was not; null when `email_sent` is true. */
  email_error: string | null;
};

/** One row of a team's audit log (`team_list_audit_log`), newest first. */
export type TeamAuditEntry = {
  /** Row id; empty when the backend gave none. */
  id: string;
  /** Account id of who acted; null when unknown. */
  actor_id: string | null;
  /** Readable name of who acted. */
  actor_label: string;
  /** What was done ("category_created", "member_invited", "entry_deleted", ...); the screens
   *  translate it. */
  action: string;
  /** Readable name of what it concerned; null when the action has none. */
  target_label: string | null;
  /** Further facts as the row holds them; for "member_role_changed" an object with `role`. */
  details: unknown;
  /** When it happened. */
  created_at: string;
};
