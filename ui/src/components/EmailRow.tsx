// The read-only e-mail line of the unlock and vault screens: an envelope and the address.

export function EmailRow({ email }: { email: string }) {
  return (
    <div className="flex items-center gap-2 rounded-[10px] bg-base px-3 py-2 text-sm text-subtext0">
      <span>✉</span>
      <span className="truncate">{email}</span>
    </div>
  );
}
