// A toolbar button: its sign, and its word beside it only while the toolbar is wide enough to
// hold every word on one row. Narrower, the row keeps the signs alone and each button is named by
// its word (its tooltip and its accessible name), so the toolbar never wraps to a second row.

import type { ButtonHTMLAttributes, ReactNode } from "react";

/** The class that shows a toolbar word only from the width at which all of them fit (the
 *  toolbar's column is the container it is measured against). */
export const TOOLBAR_WORD = "hidden @min-[82rem]:inline";

type Props = Omit<ButtonHTMLAttributes<HTMLButtonElement>, "children"> & {
  sign: string;
  word: string;
  active?: boolean;
  children?: ReactNode;
};

export function ToolbarButton({ sign, word, active = false, className = "", children, ...button }: Props) {
  return (
    <button type="button" aria-label={word} {...button}
      className={`shrink-0 whitespace-nowrap rounded-md px-2 py-1 text-xs hover:bg-surface0 hover:text-text ${active ? "bg-mauve/20 text-mauve" : "text-subtext0"} ${className}`}>
      {sign}
      <span className={TOOLBAR_WORD}> {word}</span>
      {children}
    </button>
  );
}
