// The full-width accent button of the sign-in, unlock and vault screens.

import type { ButtonHTMLAttributes } from "react";

export function PrimaryButton({ className = "", type = "submit", ...button }: ButtonHTMLAttributes<HTMLButtonElement>) {
  return (
    <button
      type={type}
      {...button}
      className={`w-full rounded-[10px] bg-mauve py-2.5 text-sm font-semibold text-base transition hover:bg-lavender active:scale-[0.98] disabled:cursor-not-allowed disabled:bg-surface0 disabled:text-overlay0 disabled:active:scale-100 ${className}`}
    />
  );
}
