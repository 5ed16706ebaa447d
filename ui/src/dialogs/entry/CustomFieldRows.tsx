// The entry's custom fields as rows of label and value, added and removed one by one. Rows are
// kept as typed, empty ones included.

import { useTranslation } from "react-i18next";
import type { CustomField } from "../../types";
import { fieldLook } from "./Field";

export function CustomFieldRows(props: { fields: CustomField[]; editFields: (change: (rows: CustomField[]) => CustomField[]) => void }) {
  const { t } = useTranslation();
  const { fields, editFields } = props;
  const editRow = (i: number, change: Partial<CustomField>) => editFields((f) => f.map((x, j) => (j === i ? { ...x, ...change } : x)));
  return (
    <div className="flex flex-col gap-1 text-xs text-subtext0">
      <div className="flex items-center justify-between">
        <span>{t("entryDialog.fields.customFields")}</span>
        <button type="button" className="text-blue" onClick={() => editFields((f) => [...f, { key: "", value: "" }])}>
          {t("common.add")}
        </button>
      </div>
      {fields.map((field, i) => (
        <div key={i} className="flex gap-1" data-custom-field>
          <input className={`${fieldLook} w-[7rem] shrink-0`} name="field_key" value={field.key} placeholder={t("entryDialog.fields.fieldLabel")}
            onChange={(e) => editRow(i, { key: e.target.value })} />
          <input className={`${fieldLook} min-w-0 flex-1`} name="field_value" value={field.value} placeholder={t("entryDialog.fields.fieldValue")}
            onChange={(e) => editRow(i, { value: e.target.value })} />
          <button type="button" className="px-1 text-overlay0 hover:text-red" onClick={() => editFields((f) => f.filter((_, j) => j !== i))}>✕</button>
        </div>
      ))}
    </div>
  );
}
