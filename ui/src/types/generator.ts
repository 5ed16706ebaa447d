// The password generator's options and the strength meter's answer.

/** What `generate_password` draws from. With no class enabled, lower case, upper case and digits
 *  are used. */
export type GeneratorOptions = {
  /** Number of characters. */
  length: number;
  /** Upper-case letters. */
  upper: boolean;
  /** Lower-case letters. */
  lower: boolean;
  /** Digits. */
  digits: boolean;
  /** Symbols. */
  symbols: boolean;
};

/** The rating of one password (`password_strength`). */
export type PasswordStrength = {
  /** 0 to 100; 0 for the empty password. */
  score: number;
  /** "Vacía", "Muy débil", "Débil", "Moderada", "Fuerte" or "Muy fuerte". */
  label: string;
  /** The colour of that rating, "#" and six hexadecimal digits. */
  color: string;
};
