// The form that adds an entry or edits one of the four kinds: the frame, the fields of the
// chosen kind, and saving. The draft's values, the stored secret's read, the breach check and
// the duplicate-address warning each have their own hook beside this file.
//
// When editing, the stored secret is read first; until that read has answered, and after it
// failed, the form cannot be saved: saving then would send empty values and erase the stored
// password or card and identity data. A failed read is shown in the error line.
//
// Once the user changed anything, closing the dialog from the window around it asks first (the
// close guard "entry"); Escape inside the new-category field cancels only that field.
//
// Changing the kind of a stored entry is said before it is done (KindChangeNotice.tsx): the new
// kind's fields start empty and the secret of the kind left goes to the entry's history.

import { useEffect, useId, useRef, useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { api } from "../../api";
import { useCloseGuard } from "../../components/closeGuard";
import { useDialogFocus } from "../../components/dialogFocus";
import { confirmDialog } from "../../hooks/systemDialogs";
import type { Entry, EntryInput, PasswordStrength } from "../../types";
import { CardFields } from "./CardFields";
import { CategoryPicker } from "./CategoryPicker";
import { CustomFieldRows } from "./CustomFieldRows";
import { EntryKindTabs, knownKind } from "./EntryKindTabs";
import { Field, inputClass } from "./Field";
import { IdentityFields } from "./IdentityFields";
import { KindChangeNotice, KindChangeReminder } from "./KindChangeNotice";
import { LoginFields } from "./LoginFields";
import { NoteFields } from "./NoteFields";
import { TagsField } from "./TagsField";
import { useBreachCheck } from "./useBreachCheck";
import { useDuplicateUrlWarning } from "./useDuplicateUrlWarning";
import { useEntryDraft, type EntryForm } from "./useEntryDraft";
import { useStoredSecret } from "./useStoredSecret";

export type EntryDialogProps = {
  entry?: Entry;
  categories: string[];
  onSave: (input: EntryInput) => Promise<boolean>;
  onClose: () => void;
  error: string | null;
  clearError: () => void;
};

/** Owns the typed password's strength and whether a save runs; the rest lives in the hooks and
 *  the field groups it draws. */
export function EntryDialog(props: EntryDialogProps) {
  const { t } = useTranslation();
  const { entry, clearError } = props;
  const editing = entry !== undefined;
  const [strength, setStrength] = useState<PasswordStrength>({ score: 0, label: "Vacía", color: "" });
  const [saving, setSaving] = useState(false);
  // A kind chosen for a stored entry, waiting for the person to confirm the change.
  const [askedKind, setAskedKind] = useState<string | null>(null);
  const breach = useBreachCheck();
  const duplicate = useDuplicateUrlWarning(entry?.id);
  const draft = useEntryDraft(entry, () => {
    clearError();
    breach.forget();
  });
  const { secret, history } = useStoredSecret(entry, draft.takeStoredSecret, setStrength);
  const { form } = draft;

  const titleRef = useRef<HTMLInputElement>(null);
  const titleId = useId();
  const dialogRef = useRef<HTMLDivElement>(null);
  useEffect(() => titleRef.current?.focus(), []);
  useDialogFocus(dialogRef);
  useCloseGuard("entry", draft.dirty, () => confirmDialog(t("entryDialog.discardConfirm")));

  const change = (key: keyof EntryForm, value: string) => {
    draft.editForm(key, value);
    if (key === "password") api.passwordStrength(value).then(setStrength, () => {});
    if (key === "url") duplicate.recheck(value);
  };

  const storedKind = entry?.entry_type;
  const chooseKind = (next: string) => {
    if (next === form.entry_type) return setAskedKind(null);
    if (storedKind !== undefined && next !== storedKind) return setAskedKind(next);
    setAskedKind(null);
    draft.editKind(next);
  };
  const confirmKind = () => {
    if (askedKind !== null) draft.editKind(askedKind);
    setAskedKind(null);
  };

  const canSave = form.title.trim() !== "" && !saving && secret === "ready";

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!canSave) return;
    setSaving(true);
    await props.onSave(draft.toInput());
    setSaving(false);
  };

  const kind = form.entry_type;
  const failure = typeof secret === "object" ? secret.failed : null;
  const errorText = failure ?? props.error;

  return (
    <div className="fixed inset-0 z-40 flex items-center justify-center bg-base/80 backdrop-blur-sm">
      <div role="dialog" aria-modal="true" aria-labelledby={titleId} data-dialog="entry" ref={dialogRef} tabIndex={-1} className="outline-none">
      <form
        onSubmit={submit}
        className="flex w-[420px] max-w-[calc(100vw-2rem)] flex-col rounded-xl border border-surface0 bg-mantle shadow-2xl"
      >
        <div className="flex items-center justify-between border-b border-surface0 px-5 py-3">
          <h2 id={titleId} className="text-sm font-semibold">{editing ? t("entryDialog.editTitle") : t("entryDialog.newTitle")}</h2>
          <button type="button" className="text-overlay0 hover:text-text" onClick={props.onClose} aria-label={t("common.close")}>
            ✕
          </button>
        </div>
        <div className="flex max-h-[calc(100vh-8rem)] flex-col gap-3 overflow-y-auto px-5 py-4">
          <EntryKindTabs kind={kind} onChoose={chooseKind} />
          {askedKind !== null && storedKind !== undefined && (
            <KindChangeNotice from={storedKind} to={askedKind} onConfirm={confirmKind} onCancel={() => setAskedKind(null)} />
          )}
          {askedKind === null && storedKind !== undefined && kind !== storedKind && <KindChangeReminder from={storedKind} />}
          <Field label={t("entryDialog.fields.title")}>
            <input
              ref={titleRef}
              name="title"
              className={inputClass}
              value={form.title}
              placeholder={t(`entryDialog.titlePlaceholders.${knownKind(kind)}`)}
              onChange={(e) => change("title", e.target.value)}
            />
          </Field>
          {kind === "password" && (
            <LoginFields form={form} change={change} entry={entry} duplicateWarning={duplicate.warning}
              strength={strength} breach={breach.breach} onCheckBreach={() => breach.check(form.password)} history={history} />
          )}
          {kind === "note" && <NoteFields form={form} change={change} storedNotes={entry?.notes ?? ""} />}
          {kind === "card" && <CardFields form={form} change={change} card={draft.card} editCard={draft.editCard} />}
          {kind === "identity" && <IdentityFields form={form} change={change} identity={draft.identity} editIdentity={draft.editIdentity} />}
          <CustomFieldRows fields={draft.fields} editFields={draft.editFields} />
          <TagsField tags={draft.tags} onChange={draft.editTags} />
          <CategoryPicker category={form.category} categories={props.categories} onChoose={(c) => change("category", c)} />
          {errorText && <div className="rounded-lg bg-red/10 px-3 py-2 text-xs text-red" role="alert">{errorText}</div>}
        </div>
        <div className="flex justify-end gap-2 border-t border-surface0 px-5 py-3">
          <button type="button" onClick={props.onClose} className="rounded-lg bg-surface0 px-4 py-2 text-sm hover:bg-surface1">
            {t("common.cancel")}
          </button>
          <button type="submit" disabled={!canSave} className="rounded-lg bg-mauve px-4 py-2 text-sm font-semibold text-base hover:bg-mauve-strong disabled:opacity-50">
            {saving ? t("entryDialog.saving") : editing ? t("entryDialog.save") : t("entryDialog.add")}
          </button>
        </div>
      </form>
      </div>
    </div>
  );
}
