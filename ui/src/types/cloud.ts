// Records of the cloud account: profile, second factors and the browser sign-in.

/** The account's profile (`cloud_fetch_profile`); both keys always present. */
export type CloudProfile = {
  /** Display name; empty when the profile has none. */
  display_name: string;
  /** Public address of the avatar picture; empty when none. */
  avatar_url: string;
};

/** One second factor of the account (`cloud_mfa_list_factors`). */
export type MfaFactor = {
  /** Factor id; the `factorId` argument of the other second-factor commands. */
  id: string;
  /** Name given at enrolment; "Autenticador" when the backend gives none. */
  friendly_name: string;
  /** "totp" or "phone"; "totp" when the backend gives none. */
  factor_type: string;
  /** "verified" for an active factor, "unverified" while an enrolment is pending. */
  status: string;
};

/** The backend's enrolment reply (`cloud_mfa_enroll`), passed on unchanged; other members the
 *  backend adds are kept but not read. */
export type MfaEnrollment = {
  /** Id of the new, still unverified factor. */
  id: string;
  /** For a TOTP factor: what an authenticator app needs. */
  totp?: {
    /** The otpauth:// address, drawn as a QR code. */
    uri: string;
    /** The Base32 secret, for typing in by hand. */
    secret: string;
  };
  [member: string]: unknown;
};

/** What the browser sign-in found (`cloud_oauth_await`). */
export type OAuthAwaitResult = {
  /** The account already has a vault key salt: ask for its vault password, else for a new one. */
  has_vault: boolean;
  /** The account's e-mail as the provider's exchange reported it. */
  email: string;
};
