// The fields of a payment card: holder, number, expiry, security code and notes.

import { useState } from "react";
import { useTranslation } from "react-i18next";
import type { CardData } from "../../types";
import { shapeCardNumber, shapeCvv, shapeExpiry } from "./cardShapes";
import { Field, fieldLook, inputClass } from "./Field";
import type { EntryForm } from "./useEntryDraft";

type Props = {
  form: EntryForm;
  change: (key: keyof EntryForm, value: string) => void;
  card: CardData;
  editCard: (change: Partial<CardData>) => void;
};

/** Owns whether the security code is shown in the clear (masked at first). */
export function CardFields({ form, change, card, editCard }: Props) {
  const { t } = useTranslation();
  const [showCvv, setShowCvv] = useState(false);
  return (
    <>
      <Field label={t("entryDialog.card.holder")}>
        <input name="username" className={inputClass} value={form.username} placeholder={t("entryDialog.card.holderPlaceholder")}
          onChange={(e) => change("username", e.target.value)} />
      </Field>
      <Field label={t("entryDialog.card.number")}>
        <input name="card_number" inputMode="numeric" className={`${inputClass} font-mono`} value={card.number}
          placeholder="1234 5678 9012 3456" onChange={(e) => editCard({ number: shapeCardNumber(e.target.value) })} />
      </Field>
      <div className="grid grid-cols-2 gap-2">
        <Field label={t("entryDialog.card.expiry")}>
          <input name="card_expiry" className={inputClass} value={card.expiry} placeholder={t("entryDialog.card.expiryPlaceholder")}
            onChange={(e) => editCard({ expiry: shapeExpiry(e.target.value) })} />
        </Field>
        <Field label={t("entryDialog.card.cvv")}>
          <div className="flex gap-1">
            <input name="card_cvv" type={showCvv ? "text" : "password"} inputMode="numeric" autoComplete="off"
              className={`${fieldLook} w-full min-w-0`} value={card.cvv} placeholder="•••"
              onChange={(e) => editCard({ cvv: shapeCvv(e.target.value) })} />
            <button type="button" data-action="reveal-cvv" onClick={() => setShowCvv((v) => !v)}
              className="shrink-0 rounded-lg bg-surface0 px-2 text-xs hover:bg-surface1">{showCvv ? t("common.hide") : t("common.show")}</button>
          </div>
        </Field>
      </div>
      <Field label={t("entryDialog.card.notes")}>
        <input name="notes" className={inputClass} value={form.notes} placeholder={t("entryDialog.card.notesPlaceholder")}
          onChange={(e) => change("notes", e.target.value)} />
      </Field>
    </>
  );
}
