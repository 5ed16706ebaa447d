// The entry's category: one of the vault's categories, or a new one typed in place of the list.

import { useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { Field, inputClass } from "./Field";

type Props = {
  category: string;
  /** The vault's category names; the entry's own is offered too, even when no other entry has it. */
  categories: string[];
  onChoose: (category: string) => void;
};

/** Owns the new category's text while it is typed (null while the list is shown). Applying takes
 *  the trimmed text when it is not empty; Escape in the text gives up only the new category. */
export function CategoryPicker({ category, categories, onChoose }: Props) {
  const { t } = useTranslation();
  const [newCategory, setNewCategory] = useState<string | null>(null);
  const choices = useMemo(() => [...new Set([...categories, category])].filter((c) => c !== ""), [categories, category]);

  const apply = () => {
    const name = (newCategory ?? "").trim();
    if (name !== "") onChoose(name);
    setNewCategory(null);
  };

  return (
    <Field label={t("entryDialog.fields.category")}>
      {newCategory === null ? (
        <div className="flex gap-1">
          <select name="category" className={inputClass} value={category} onChange={(e) => onChoose(e.target.value)}>
            {choices.map((c) => <option key={c} value={c}>{c}</option>)}
          </select>
          <button type="button" className="rounded-lg bg-surface0 px-3 hover:bg-surface1" onClick={() => setNewCategory("")}>+</button>
        </div>
      ) : (
        <div className="flex gap-1">
          <input autoFocus name="new_category" className={inputClass} value={newCategory} placeholder={t("entryDialog.fields.newCategory")}
            onChange={(e) => setNewCategory(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter") {
                e.preventDefault();
                apply();
              } else if (e.key === "Escape") {
                // Only this field is given up: the window must not see the key and close the dialog.
                e.preventDefault();
                e.stopPropagation();
                setNewCategory(null);
              }
            }} />
          <button type="button" className="rounded-lg bg-surface0 px-3" onClick={apply}>✓</button>
          <button type="button" className="rounded-lg bg-surface0 px-3" onClick={() => setNewCategory(null)}>✕</button>
        </div>
      )}
    </Field>
  );
}
