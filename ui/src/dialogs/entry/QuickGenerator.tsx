// The small generator under the password field: length and character classes, and a button that
// puts a generated password into the field.

import { useState } from "react";
import { useTranslation } from "react-i18next";
import { api } from "../../api";

const CLASSES = ["upper", "lower", "digits", "symbols"] as const;

/** Owns the generator's options, which live as long as the dialog; a failed generation is
 *  ignored. */
export function QuickGenerator(props: { onGenerated: (password: string) => void }) {
  const { t } = useTranslation();
  const [gen, setGen] = useState({ length: 20, upper: true, lower: true, digits: true, symbols: true });
  const generate = () => {
    api.generatePassword(gen).then(props.onGenerated, () => {});
  };
  return (
    <div className="flex flex-col gap-2 rounded-lg border border-surface0 bg-base p-3 text-xs" data-quickgen>
      <div className="font-semibold">{t("entryDialog.quickGen.title")}</div>
      <label className="flex items-center gap-2">
        {t("entryDialog.quickGen.length", { n: gen.length })}
        <input type="range" min={8} max={64} value={gen.length} className="flex-1 accent-mauve"
          onChange={(e) => setGen((g) => ({ ...g, length: Number(e.target.value) }))} />
      </label>
      <div className="flex gap-1">
        {CLASSES.map((k) => (
          <button key={k} type="button" onClick={() => setGen((g) => ({ ...g, [k]: !g[k] }))}
            className={`rounded px-2 py-1 ${gen[k] ? "bg-mauve/20 text-mauve" : "bg-surface0 text-overlay0"}`}>
            {t(`entryDialog.quickGen.${k}`)}
          </button>
        ))}
        <button type="button" onClick={generate} className="ml-auto rounded bg-mauve px-2 py-1 font-semibold text-base">
          {t("entryDialog.quickGen.useBtn")}
        </button>
      </div>
    </div>
  );
}
