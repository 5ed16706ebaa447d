// An earlier secret of an entry, as its history keeps it, turned into lines a person can read:
// the secret of the kind the entry had then, which may not be the kind it has now. Card and
// identity data are JSON text; a login's password and a note's text are shown as they are.

export type SecretLine = {
  /** Translation key of the field's label, or null for a password or a note's text. */
  labelKey: string | null;
  value: string;
};

const CARD_FIELDS: [string, string][] = [
  ["number", "entryDetail.cardNumber"],
  ["expiry", "entryDetail.expiry"],
  ["cvv", "entryDetail.cvv"],
];
const IDENTITY_FIELDS: [string, string][] = [
  ["id_number", "entryDetail.docNumber"],
  ["birth_date", "entryDetail.birthDate"],
  ["phone", "entryDetail.phone"],
  ["address", "entryDetail.address"],
];

function dataObject(text: string): Record<string, unknown> | null {
  if (!text.trimStart().startsWith("{")) return null;
  try {
    const parsed: unknown = JSON.parse(text);
    return parsed && typeof parsed === "object" && !Array.isArray(parsed) ? (parsed as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

/** The lines of `text`: one per non-empty field of card or identity data (in the detail's order),
 *  or the whole text as one line when it is neither. */
export function earlierSecretLines(text: string): SecretLine[] {
  const data = dataObject(text);
  const fields = data && (CARD_FIELDS.some(([k]) => k in data) ? CARD_FIELDS : IDENTITY_FIELDS.some(([k]) => k in data) ? IDENTITY_FIELDS : null);
  if (!data || !fields) return [{ labelKey: null, value: text }];
  return fields.flatMap(([key, labelKey]) => {
    const value = data[key];
    return typeof value === "string" && value !== "" ? [{ labelKey, value }] : [];
  });
}
