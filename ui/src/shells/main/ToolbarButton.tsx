// A toolbar button: its sign, and its word beside it only while the toolbar is wide enough to
// hold every word on one row. Narrower, the row keeps the signs alone and each button is named by
// its word (its tooltip and its accessible name), so the toolbar never wraps to a second row.

import type { ButtonHTMLAttributes, ReactNode } from "react";

/** The classes that show a toolbar word only from the window width at which it fits beside the
 *  others: the panels' words first, the sort order's word, the longest ("Creadas
 *  recientemente"), only on wider windows still. The toolbar is the window less the sidebar's
 *  fixed 13rem (182 px), so the widths are the window's: 99rem (1 386 px) of toolbar from 1 568 px,
 *  107rem (1 498 px) from 1 680 px. A media query, unlike a query on the toolbar's column, needs
 *  no layout of the page before the words' style is known. */
const WORD_FROM = { wide: "hidden min-[1568px]:inline", wider: "hidden min-[1680px]:inline" } as const;

type Props = Omit<ButtonHTMLAttributes<HTMLButtonElement>, "children"> & {
  sign: string;
  word: string;
  active?: boolean;
  /** From which toolbar width the word stands beside the sign. */
  wordFrom?: keyof typeof WORD_FROM;
  children?: ReactNode;
};

export function ToolbarButton({ sign, word, active = false, wordFrom = "wide", className = "", children, ...button }: Props) {
  return (
    <button type="button" aria-label={word} {...button}
      className={`shrink-0 whitespace-nowrap rounded-md px-2 py-1 text-xs hover:bg-surface0 hover:text-text ${active ? "bg-mauve/20 text-mauve" : "text-subtext0"} ${className}`}>
      {sign}
      <span className={WORD_FROM[wordFrom]}> {word}</span>
      {children}
    </button>
  );
}
