// A text field of the sign-in, unlock and vault screens: rounded, with the error border while
// `invalid`, and for secrets a show/hide toggle at its right end that the tab key skips.

import type { ComponentProps } from "react";

type Props = ComponentProps<"input"> & {
  invalid?: boolean;
  /** Draws the toggle: its label and what it does (the caller owns the visible flag). */
  toggle?: { label: string; onToggle: () => void };
};

export function AuthField({ invalid = false, toggle, className = "", ...input }: Props) {
  const field = (
    <input
      {...input}
      className={`w-full rounded-[10px] border bg-base px-3 py-2.5 text-sm text-text outline-none placeholder:text-overlay0 ${
        invalid ? "border-red" : "border-surface0 focus:border-mauve"
      } ${toggle ? "pr-16" : ""} ${className}`}
    />
  );
  if (!toggle) return field;
  return (
    <div className="relative">
      {field}
      <button
        type="button"
        tabIndex={-1}
        onClick={toggle.onToggle}
        className="absolute inset-y-0 right-2 my-auto h-7 px-2 text-xs text-overlay0 hover:text-subtext1"
      >
        {toggle.label}
      </button>
    </div>
  );
}
