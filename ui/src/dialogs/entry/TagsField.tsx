// The tags text, typed as one comma-separated text and shown as one chip per tag under it.

import { useTranslation } from "react-i18next";
import { splitTags } from "../../lib/entries";
import { Field, inputClass } from "./Field";

export function TagsField(props: { tags: string; onChange: (text: string) => void }) {
  const { t } = useTranslation();
  const { tags } = props;
  return (
    <Field label={t("entryDialog.fields.tags")}>
      <input name="tags" className={inputClass} value={tags} placeholder={t("entryDialog.fields.tagsPlaceholder")}
        onChange={(e) => props.onChange(e.target.value)} />
      {tags !== "" && (
        <div className="flex flex-wrap gap-1">
          {splitTags(tags).map((tag) => (
            <span key={tag} className="rounded-full bg-mauve/15 px-2 py-0.5 text-[11px] text-mauve">{tag}</span>
          ))}
        </div>
      )}
    </Field>
  );
}
