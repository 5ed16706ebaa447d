// The fields of a login: username, address, password with its strength, generator and history,
// TOTP secret and notes.

import { useState } from "react";
import { useTranslation } from "react-i18next";
import type { Entry, PasswordHistoryItem, PasswordStrength } from "../../types";
import { Field, inputClass } from "./Field";
import { PasswordHistory } from "./PasswordHistory";
import { PasswordStrengthRow } from "./PasswordStrengthRow";
import { QuickGenerator } from "./QuickGenerator";
import type { BreachState } from "./useBreachCheck";
import type { EntryForm } from "./useEntryDraft";

type Props = {
  form: EntryForm;
  change: (key: keyof EntryForm, value: string) => void;
  /** The edited entry; absent for a new one. */
  entry?: Entry;
  duplicateWarning: string | null;
  strength: PasswordStrength;
  breach: BreachState;
  onCheckBreach: () => void;
  history: PasswordHistoryItem[];
};

/** Owns whether the password is shown in the clear and whether the generator is open. */
export function LoginFields({ form, change, entry, duplicateWarning, strength, breach, onCheckBreach, history }: Props) {
  const { t } = useTranslation();
  const [showPassword, setShowPassword] = useState(false);
  const [showGen, setShowGen] = useState(false);
  const keepsTotp = entry?.has_totp === true;
  return (
    <>
      <Field label={t("entryDialog.fields.username")}>
        <input name="username" autoComplete="off" className={inputClass} value={form.username}
          placeholder={t("entryDialog.fields.usernamePlaceholder")} onChange={(e) => change("username", e.target.value)} />
      </Field>
      <Field label={t("entryDialog.fields.url")}>
        <input name="url" type="text" inputMode="url" autoComplete="off" className={inputClass} value={form.url}
          placeholder={t("entryDialog.fields.urlPlaceholder")} onChange={(e) => change("url", e.target.value)} />
      </Field>
      {duplicateWarning && <div className="text-xs text-yellow">⚠ {duplicateWarning}</div>}
      <Field label={t("entryDialog.fields.password")}>
        <div className="flex gap-1">
          <input name="password" type={showPassword ? "text" : "password"} autoComplete="new-password"
            className={`${inputClass} font-mono`} value={form.password} onChange={(e) => change("password", e.target.value)} />
          <button type="button" title={t("entryDialog.fields.generatorTitle")} onClick={() => setShowGen((v) => !v)}
            className="shrink-0 rounded-lg bg-surface0 px-2 text-xs hover:bg-surface1">⚙ {t("entryDialog.fields.generate")}</button>
          <button type="button" onClick={() => setShowPassword((v) => !v)}
            className="shrink-0 rounded-lg bg-surface0 px-2 text-xs hover:bg-surface1">{showPassword ? t("common.hide") : t("common.show")}</button>
        </div>
      </Field>
      {form.password !== "" && <PasswordStrengthRow strength={strength} breach={breach} onCheckBreach={onCheckBreach} />}
      {showGen && <QuickGenerator onGenerated={(value) => change("password", value)} />}
      {entry && history.length > 0 && <PasswordHistory entryId={entry.id} history={history} />}
      <Field
        label={
          <>
            {t("entryDialog.fields.totp")}
            {keepsTotp && <span className="ml-1 text-green">{t("entryDialog.fields.totpActive")}</span>}
          </>
        }
      >
        <input name="totp_secret" className={`${inputClass} font-mono`} value={form.totp_secret}
          placeholder={keepsTotp ? t("entryDialog.fields.totpKeepPlaceholder") : t("entryDialog.fields.totpPlaceholder")}
          onChange={(e) => change("totp_secret", e.target.value.replace(/\s/g, "").toUpperCase())} />
        <span className="text-[11px] text-overlay0">{t("entryDialog.fields.totpHint")}</span>
      </Field>
      <Field label={t("entryDialog.fields.notes")}>
        <textarea name="notes" rows={2} className={inputClass} value={form.notes}
          placeholder={t("entryDialog.fields.notesOptionalPlaceholder")} onChange={(e) => change("notes", e.target.value)} />
      </Field>
    </>
  );
}
