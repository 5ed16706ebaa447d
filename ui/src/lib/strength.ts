// The strength meter's rating as the interface names it. The native meter answers a score and
// a Spanish label; the page shows the words of its own language for the level that label
// stands for, and reads the level from the score when a label is not one it knows, so that no
// native wording ever reaches an English page.

import type { PasswordStrength } from "../types";

export type StrengthLevel = "empty" | "veryWeak" | "weak" | "moderate" | "strong" | "veryStrong";

const LEVEL_OF_NATIVE_LABEL: Record<string, StrengthLevel> = {
  Vacía: "empty",
  "Muy débil": "veryWeak",
  Débil: "weak",
  Moderada: "moderate",
  Fuerte: "strong",
  "Muy fuerte": "veryStrong",
};

/** The level of one answer of `password_strength`; the score's bands are the meter's own. */
export function strengthLevel(answer: PasswordStrength): StrengthLevel {
  const known = LEVEL_OF_NATIVE_LABEL[answer.label];
  if (known) return known;
  const score = answer.score;
  if (score < 30) return "veryWeak";
  if (score < 50) return "weak";
  if (score < 70) return "moderate";
  if (score < 85) return "strong";
  return "veryStrong";
}

/** The translation key of the level's words. */
export const strengthLabelKey = (level: StrengthLevel) => `entryDialog.strength.${level}`;
