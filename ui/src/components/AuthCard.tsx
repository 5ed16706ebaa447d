// The card that holds a form of the sign-in, unlock and vault screens.

import type { ReactNode } from "react";

export function AuthCard({ children, className = "" }: { children: ReactNode; className?: string }) {
  return <div className={`rounded-xl border border-surface0 bg-mantle p-5 ${className}`}>{children}</div>;
}
