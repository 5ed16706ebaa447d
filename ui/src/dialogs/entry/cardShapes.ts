// What the card fields keep of what is typed or pasted: digits only in the number (16 at most)
// and in the security code (4 at most); digits and "/" in the expiry, where the slash is put in
// after the month so that typing "1229" reads "12/29".

export const shapeCardNumber = (v: string) => v.replace(/\D/g, "").slice(0, 16);
export const shapeCvv = (v: string) => v.replace(/\D/g, "").slice(0, 4);
export function shapeExpiry(v: string): string {
  const kept = v.replace(/[^\d/]/g, "").slice(0, 5);
  return kept.length === 2 && !kept.includes("/") ? `${kept}/` : kept;
}
