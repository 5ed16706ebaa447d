// The form that adds or edits a team entry, with its quick generator. The TOTP secret has no
// field: a new entry sends it empty, an edited one sends back its own.

import { useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { api } from "../../api";
import type { TeamEntry, TeamEntryInput } from "../../types";
import { nativeError } from "../../i18n/nativeMessages";

export type GeneratorChoices = { length: number; upper: boolean; lower: boolean; digits: boolean; symbols: boolean };
export const DEFAULT_GENERATOR: GeneratorChoices = { length: 20, upper: true, lower: true, digits: true, symbols: true };

type Props = {
  editing: TeamEntry | null;
  generator: GeneratorChoices;
  onGenerator: (choices: GeneratorChoices) => void;
  onSave: (fields: TeamEntryInput) => Promise<void>;
  onCancel: () => void;
};

const input = "w-full rounded-lg border border-surface0 bg-base px-3 py-2 text-sm text-text outline-none focus:border-mauve";

export function EntryForm({ editing, generator, onGenerator, onSave, onCancel }: Props) {
  const { t } = useTranslation();
  const [fields, setFields] = useState<TeamEntryInput>(() => ({
    title: editing?.title ?? "", username: editing?.username ?? "", password: editing?.password ?? "",
    url: editing?.url ?? "", notes: editing?.notes ?? "", totp_secret: editing?.totp_secret ?? "",
  }));
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const [visible, setVisible] = useState(false);
  const [showGenerator, setShowGenerator] = useState(false);
  const set = (key: keyof TeamEntryInput) => (value: string) => setFields((f) => ({ ...f, [key]: value }));

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (fields.title.trim() === "" || busy) return;
    setBusy(true);
    setMessage(null);
    try {
      await onSave(fields);
    } catch (thrown) {
      setMessage(nativeError(thrown));
      setBusy(false);
    }
  };

  const generate = async () => {
    try {
      set("password")(await api.generatePassword(generator));
      setVisible(true);
    } catch {
      /* the password stays as it was */
    }
  };

  const label = (key: string, control: React.ReactNode) => (
    <label className="flex flex-col gap-1 text-xs text-subtext1">{t(`entryDialog.fields.${key}`)}{control}</label>
  );

  return (
    <form className="flex flex-col gap-3" data-form="team-entry" onSubmit={(e) => void submit(e)}>
      <h3 className="text-sm font-semibold">{editing ? t("team.editEntry") : t("team.newEntry")}</h3>
      {label("title", <input required name="title" className={input} value={fields.title} onChange={(e) => set("title")(e.target.value)} />)}
      {label("username", <input name="username" className={input} value={fields.username} onChange={(e) => set("username")(e.target.value)} />)}
      <div className="flex flex-col gap-1 text-xs text-subtext1">
        <span>{t("entryDialog.fields.password")}</span>
        <div className="flex gap-2">
          <input name="password" type={visible ? "text" : "password"} className={`${input} font-mono`} value={fields.password} onChange={(e) => set("password")(e.target.value)} />
          <button type="button" className="rounded-lg bg-surface0 px-2 text-xs hover:bg-surface1" title={t("entryDialog.fields.generatorTitle")}
            onClick={() => setShowGenerator((s) => !s)}>⚙ {t("entryDialog.fields.generate")}</button>
          <button type="button" className="rounded-lg bg-surface0 px-2 hover:bg-surface1" title={visible ? t("common.hide") : t("common.show")}
            onClick={() => setVisible((v) => !v)}>{visible ? "🙈" : "👁"}</button>
        </div>
      </div>
      {showGenerator && (
        <div className="flex flex-col gap-2 rounded-lg border border-surface0 p-3 text-xs" data-quick-generator>
          <span className="font-semibold">{t("entryDialog.quickGen.title")}</span>
          <span>{t("entryDialog.quickGen.length", { n: generator.length })}</span>
          <input type="range" min={8} max={64} value={generator.length} onChange={(e) => onGenerator({ ...generator, length: Number(e.target.value) })} />
          <div className="flex flex-wrap gap-3">
            {(["upper", "lower", "digits", "symbols"] as const).map((key) => (
              <label key={key} className="flex items-center gap-1">
                <input type="checkbox" checked={generator[key]} onChange={(e) => onGenerator({ ...generator, [key]: e.target.checked })} />
                {t(`entryDialog.quickGen.${key}`)}
              </label>
            ))}
          </div>
          <button type="button" className="self-start rounded-lg bg-mauve px-3 py-1 font-semibold text-base" onClick={() => void generate()}>{t("entryDialog.quickGen.useBtn")}</button>
        </div>
      )}
      {label("url", <input name="url" className={input} value={fields.url} onChange={(e) => set("url")(e.target.value)} />)}
      {label("notes", <textarea name="notes" rows={2} className={input} value={fields.notes} onChange={(e) => set("notes")(e.target.value)} />)}
      {message && <p className="text-xs text-red" role="alert" data-message="team-entry">{message}</p>}
      <div className="flex justify-end gap-2">
        <button type="button" className="rounded-lg bg-surface0 px-3 py-2 text-sm hover:bg-surface1" onClick={onCancel}>{t("common.cancel")}</button>
        <button type="submit" className="rounded-lg bg-mauve px-3 py-2 text-sm font-semibold text-base disabled:opacity-50" disabled={busy}>
          {busy ? t("common.saving") : t("common.save")}
        </button>
      </div>
    </form>
  );
}
