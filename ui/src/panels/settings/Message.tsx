// The one-line outcome of an action in a settings tab: green for success, red for a failure; a
// native text is shown in the interface's language.

import { nativeText } from "../../i18n/nativeMessages";

export type Message = { ok: boolean; text: string } | null;

export function MessageLine({ message, name }: { message: Message; name: string }) {
  if (!message) return null;
  return (
    <p className={`text-xs ${message.ok ? "text-green" : "text-red"}`} role={message.ok ? "status" : "alert"} data-message={name}>
      {nativeText(message.text)}
    </p>
  );
}

export const sectionTitle = "text-sm font-semibold text-text";
export const sectionText = "text-xs text-overlay0";
export const field = "w-full rounded-lg border border-surface0 bg-base px-3 py-2 text-sm text-text outline-none focus:border-mauve";
export const primaryButton = "rounded-lg bg-mauve px-3 py-2 text-sm font-semibold text-base hover:bg-mauve-strong disabled:opacity-50";
export const secondaryButton = "rounded-lg bg-surface0 px-3 py-2 text-sm text-text hover:bg-surface1 disabled:opacity-50";

/** A full-width choice button, highlighted with a ✓ when chosen. */
export function ChoiceButton({ chosen, label, onClick }: { chosen: boolean; label: string; onClick: () => void }) {
  return (
    <button type="button" onClick={onClick} aria-pressed={chosen}
      className={`flex w-full items-center justify-between rounded-lg border px-3 py-2 text-left text-sm ${chosen ? "border-mauve bg-mauve/10 text-mauve" : "border-surface0 text-subtext1 hover:bg-surface0"}`}>
      <span>{label}</span>
      {chosen && <span aria-hidden="true">✓</span>}
    </button>
  );
}
