// The values being typed into the entry form, and what is saved from them. Card and identity
// data travel as JSON text in the password field and custom fields as JSON text, as the vault
// stores them; the tags stay one text as typed.

import { useCallback, useRef, useState } from "react";
import { EMPTY_CARD, EMPTY_IDENTITY, parseCard, parseCustomFields, parseIdentity } from "../../lib/entries";
import type { CardData, CustomField, Entry, EntryInput, IdentityData } from "../../types";

export type EntryForm = Omit<EntryInput, "custom_fields" | "tags"> & { entry_type: string; totp_secret: string };

const formOf = (entry: Entry | undefined): EntryForm => ({
  title: entry?.title ?? "",
  username: entry?.username ?? "",
  password: "",
  url: entry?.url ?? "",
  notes: entry?.notes ?? "",
  category: entry?.category ?? "General",
  entry_type: entry?.entry_type ?? "password",
  totp_secret: "",
});

/** The draft of one entry. It owns the form's fields, the card and identity data, the custom
 *  field rows, the tags text and `dirty` (the user changed something). Every edit goes through
 *  the `edit…` functions, which call `onEdit` first and set `dirty`; `takeStoredSecret` puts the
 *  stored secret in place, which is no edit. The stored secret is never part of the initial
 *  draft: it is read apart and taken in when it arrives.
 *
 *  A login's password and a note's text share the form's password field, but each kind keeps its
 *  own: changing the kind puts the field's text aside under the kind it leaves and brings back
 *  the one of the kind chosen (empty at first), so that a password never shows as a note's
 *  visible text, and changing back finds it again. */
export function useEntryDraft(entry: Entry | undefined, onEdit: () => void) {
  const [form, setForm] = useState<EntryForm>(() => formOf(entry));
  const [card, setCard] = useState<CardData>({ ...EMPTY_CARD });
  const [identity, setIdentity] = useState<IdentityData>({ ...EMPTY_IDENTITY });
  const [fields, setFields] = useState<CustomField[]>(() => (entry ? parseCustomFields(entry.custom_fields) : []));
  const [tags, setTags] = useState(entry?.tags ?? "");
  const [dirty, setDirty] = useState(false);
  // The password field's text of each kind not shown now.
  const asideByKind = useRef<Record<string, string>>({});

  const edited = () => {
    onEdit();
    setDirty(true);
  };

  const takeStoredSecret = useCallback((kind: string, text: string) => {
    if (kind === "card") setCard(parseCard(text));
    else if (kind === "identity") setIdentity(parseIdentity(text));
    else {
      asideByKind.current[kind] = text;
      setForm((f) => (f.entry_type === kind ? { ...f, password: text } : f));
    }
  }, []);

  const toInput = (): EntryInput => {
    const password =
      form.entry_type === "card"
        ? JSON.stringify({ number: card.number, expiry: card.expiry, cvv: card.cvv })
        : form.entry_type === "identity"
          ? JSON.stringify({ id_number: identity.id_number, birth_date: identity.birth_date, phone: identity.phone, address: identity.address })
          : form.password;
    return { ...form, password, custom_fields: JSON.stringify(fields.map((f) => ({ key: f.key, value: f.value }))), tags };
  };

  return {
    form,
    card,
    identity,
    fields,
    tags,
    dirty,
    editForm: (key: keyof EntryForm, value: string) => {
      edited();
      setForm((f) => ({ ...f, [key]: value }));
    },
    editKind: (kind: string) => {
      if (kind === form.entry_type) return;
      edited();
      asideByKind.current[form.entry_type] = form.password;
      setForm({ ...form, entry_type: kind, password: asideByKind.current[kind] ?? "" });
    },
    editCard: (change: Partial<CardData>) => {
      edited();
      setCard((c) => ({ ...c, ...change }));
    },
    editIdentity: (change: Partial<IdentityData>) => {
      edited();
      setIdentity((d) => ({ ...d, ...change }));
    },
    editFields: (change: (rows: CustomField[]) => CustomField[]) => {
      edited();
      setFields(change);
    },
    editTags: (text: string) => {
      edited();
      setTags(text);
    },
    takeStoredSecret,
    toInput,
  };
}

export type EntryDraft = ReturnType<typeof useEntryDraft>;
