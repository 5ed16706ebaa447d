// The fields of an identity: full name, document number, birth date, phone and address.

import { useTranslation } from "react-i18next";
import type { IdentityData } from "../../types";
import { Field, inputClass } from "./Field";
import type { EntryForm } from "./useEntryDraft";

type Props = {
  form: EntryForm;
  change: (key: keyof EntryForm, value: string) => void;
  identity: IdentityData;
  editIdentity: (change: Partial<IdentityData>) => void;
};

export function IdentityFields({ form, change, identity, editIdentity }: Props) {
  const { t } = useTranslation();
  return (
    <>
      <Field label={t("entryDialog.identity.fullName")}>
        <input name="username" className={inputClass} value={form.username} placeholder={t("entryDialog.identity.fullNamePlaceholder")}
          onChange={(e) => change("username", e.target.value)} />
      </Field>
      <div className="grid grid-cols-2 gap-2">
        <Field label={t("entryDialog.identity.docId")}>
          <input name="id_number" className={inputClass} value={identity.id_number} placeholder={t("entryDialog.identity.docIdPlaceholder")}
            onChange={(e) => editIdentity({ id_number: e.target.value })} />
        </Field>
        <Field label={t("entryDialog.identity.birthDate")}>
          <input name="birth_date" className={inputClass} value={identity.birth_date} placeholder={t("entryDialog.identity.birthDatePlaceholder")}
            onChange={(e) => editIdentity({ birth_date: e.target.value })} />
        </Field>
      </div>
      <Field label={t("entryDialog.identity.phone")}>
        <input name="phone" type="tel" className={inputClass} value={identity.phone} placeholder={t("entryDialog.identity.phonePlaceholder")}
          onChange={(e) => editIdentity({ phone: e.target.value })} />
      </Field>
      <Field label={t("entryDialog.identity.address")}>
        <input name="address" className={inputClass} value={identity.address} placeholder={t("entryDialog.identity.addressPlaceholder")}
          onChange={(e) => editIdentity({ address: e.target.value })} />
      </Field>
    </>
  );
}
