// The main window's text styles, laid out unseen while the unlock screen waits for the master
// password. The web view looks fonts up (every face of the family list, the emoji face among
// them) the first time it lays text out at a size and weight; for the main window's first frame
// that was about 30 ms of font matching, spent between the list's reply and its rows on screen.
// Laid out here first, those look-ups are done while the person types. The block is never
// painted (hidden and outside the window) and assistive technology does not see it.
//
// Invariant: every size and weight of text in the main window's first frame is one of
// MAIN_WINDOW_TEXT_STYLES (VaultApp.test.tsx draws the window and checks it); a style left out
// only costs its look-up at the first draw again.

/** Size and weight classes, as the main window's elements carry them ("" is the page's own 14 px). */
export const MAIN_WINDOW_TEXT_STYLES = [
  "",
  "text-xs",
  "text-sm",
  "text-sm font-semibold",
  "text-[13px]",
  "text-[13px] font-medium",
  "text-[11px]",
  "text-[10px]",
  "text-[10px] font-semibold",
  "text-[9px] font-bold",
  "text-xs font-bold",
  "text-2xl font-bold",
  "text-5xl",
] as const;

/** A letter and every sign and emoji the main window's first frame draws. */
const SAMPLE = "Aa 🔐▤★▸○↻✓✕📤👥⌕🔑📝💳🪪⊟⊞≡⇅☑☐⚙⇄🛡📋💾✦🗑🔒↑↓+";

export function TextStyleWarmup() {
  return (
    <div aria-hidden="true" data-text-warmup
      style={{ position: "fixed", left: -10_000, top: 0, visibility: "hidden", pointerEvents: "none", whiteSpace: "nowrap" }}>
      {MAIN_WINDOW_TEXT_STYLES.map((style) => (
        <span key={style} className={style}>{SAMPLE}</span>
      ))}
    </div>
  );
}
