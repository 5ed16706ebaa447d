// The look every input of the entry form shares, and a field drawn as its label over its input.

import type { ReactNode } from "react";

// The width is given apart, so that a field of its own width (the custom field's label) is not
// widened by a full-width class that wins in the style sheet.
export const fieldLook =
  "rounded-lg border border-surface0 bg-base px-3 py-2 text-[13px] text-text placeholder:text-overlay0 focus:border-mauve focus:outline-none";
export const inputClass = `w-full ${fieldLook}`;

export function Field(props: { label: ReactNode; children: ReactNode }) {
  return (
    <label className="flex flex-col gap-1 text-xs text-subtext0">
      <span>{props.label}</span>
      {props.children}
    </label>
  );
}
