// The authenticator code asked where the person is, for a device whose session the account's
// second factor outgrew: the code field, the verify button and the answer's text.

import { useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";

export type FactorCodeFormProps = {
  /** Answers null when the code was accepted, else the text to show. */
  onSubmit: (code: string) => Promise<string | null>;
  compact?: boolean;
};

export function FactorCodeForm({ onSubmit, compact = false }: FactorCodeFormProps) {
  const { t } = useTranslation();
  const [code, setCode] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy || code.trim() === "") return;
    setBusy(true);
    setError(null);
    try {
      const refused = await onSubmit(code);
      setError(refused);
      if (refused === null) setCode("");
    } finally {
      setBusy(false);
    }
  };

  return (
    <form className={`flex flex-col gap-2 ${compact ? "" : "rounded-lg bg-base p-3"}`} data-factor-form onSubmit={(e) => void submit(e)}>
      <div className="flex gap-2">
        <input type="text" inputMode="numeric" autoComplete="one-time-code" maxLength={8} aria-label={t("sessionFactor.codeLabel")}
          placeholder={t("sessionFactor.codeLabel")} value={code} onChange={(e) => setCode(e.target.value)} data-factor-code
          className="min-w-0 flex-1 rounded-lg border border-surface1 bg-mantle px-3 py-1.5 font-mono text-sm tracking-widest text-text outline-none focus:border-mauve" />
        <button type="submit" disabled={busy || code.trim() === ""} data-action="verify-factor"
          className="rounded-lg bg-mauve px-3 py-1.5 text-sm font-semibold text-base hover:bg-lavender disabled:opacity-50">
          {busy ? t("sessionFactor.verifying") : t("sessionFactor.verify")}
        </button>
      </div>
      {error && <div className="text-xs text-red" role="alert" data-factor-error>{error}</div>}
    </form>
  );
}
