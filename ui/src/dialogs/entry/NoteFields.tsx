// The fields of a secure note: its text, kept as the entry's secret, and the notes field for a
// note that carries its text there.

import { useTranslation } from "react-i18next";
import { Field, inputClass } from "./Field";
import type { EntryForm } from "./useEntryDraft";

/** `storedNotes`: the notes the entry had when the dialog opened. */
export function NoteFields(props: { form: EntryForm; change: (key: keyof EntryForm, value: string) => void; storedNotes: string }) {
  const { t } = useTranslation();
  const { form, change } = props;
  return (
    <>
      <Field label={t("entryDialog.fields.notesPlaceholder")}>
        <textarea name="password" rows={7} className={inputClass} value={form.password}
          placeholder={t("entryDialog.fields.secretNote")} onChange={(e) => change("password", e.target.value)} />
      </Field>
      {/* An imported note may keep its text in the notes field: it stays in view and editable there. */}
      {props.storedNotes !== "" && (
        <Field label={t("entryDialog.fields.notes")}>
          <textarea name="notes" rows={4} className={inputClass} value={form.notes} onChange={(e) => change("notes", e.target.value)} />
        </Field>
      )}
    </>
  );
}
