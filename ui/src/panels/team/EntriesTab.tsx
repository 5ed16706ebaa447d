// The entries of a team category: the list with copy, edit and delete, and the form that adds or
// edits one. Owners and admins change entries; everyone may copy a password.

import { useState } from "react";
import { useTranslation } from "react-i18next";
import { api } from "../../api";
import { copySecret } from "../../hooks/clipboard";
import { alertDialog, confirmDialog } from "../../hooks/systemDialogs";
import type { TeamCategory, TeamEntry, TeamEntryInput, TeamMember } from "../../types";
import { DEFAULT_GENERATOR, EntryForm, type GeneratorChoices } from "./EntryForm";
import type { Viewer } from "./roles";

type Props = {
  category: TeamCategory;
  entries: TeamEntry[];
  members: TeamMember[];
  viewer: Viewer;
  onEntries: (update: (entries: TeamEntry[]) => TeamEntry[]) => void;
};

export function EntriesTab({ category, entries, members, viewer, onEntries }: Props) {
  const { t } = useTranslation();
  const [form, setForm] = useState<{ editing: TeamEntry | null } | null>(null);
  const [generator, setGenerator] = useState<GeneratorChoices>(DEFAULT_GENERATOR);
  const [copied, setCopied] = useState<string | null>(null);

  const creator = (entry: TeamEntry) => {
    if (viewer.userId !== null && entry.created_by === viewer.userId) return t("team.createdByYou");
    const member = members.find((m) => m.member_id === entry.created_by);
    if (!member) return `${entry.created_by.slice(0, 8)}…`;
    return member.display_name || member.member_email || `${member.member_id.slice(0, 8)}…`;
  };

  const copy = async (entry: TeamEntry) => {
    try {
      await copySecret(entry.password);
      setCopied(entry.id);
      setTimeout(() => setCopied((c) => (c === entry.id ? null : c)), 1500);
    } catch {
      /* nothing copied */
    }
  };

  const remove = async (entry: TeamEntry) => {
    if (!(await confirmDialog(t("team.deleteEntryConfirm")))) return;
    try {
      await api.teamDeleteEntry(entry.id, category.id, entry.title);
      onEntries((list) => list.filter((e) => e.id !== entry.id));
    } catch (thrown) {
      await alertDialog(String(thrown));
    }
  };

  const save = async (fields: TeamEntryInput) => {
    const editing = form?.editing;
    const { title, username, password, url, notes, totp_secret } = fields;
    if (editing) {
      await api.teamUpdateEntry(editing.id, category.id, category.enc_key, title, username, password, url, notes, totp_secret);
      onEntries((list) => list.map((e) => (e.id === editing.id ? { ...e, ...fields } : e)));
    } else {
      const added = await api.teamAddEntry(category.id, category.enc_key, title, username, password, url, notes, "");
      onEntries((list) => [...list, added]);
    }
    setForm(null);
  };

  if (form) {
    return <EntryForm key={form.editing?.id ?? "new"} editing={form.editing} generator={generator} onGenerator={setGenerator} onSave={save} onCancel={() => setForm(null)} />;
  }

  const icon = "rounded-md px-1.5 py-0.5 text-xs text-overlay0 hover:bg-surface0 hover:text-text disabled:opacity-40";
  return (
    <div className="flex flex-col gap-2" data-team-tab="entries">
      <div className="flex items-center justify-between">
        <h3 className="text-sm font-semibold">{t("team.entries", { count: entries.length })}</h3>
        {viewer.canWrite ? (
          <button type="button" className="rounded-lg bg-mauve px-3 py-1 text-xs font-semibold text-base" data-action="add-team-entry" onClick={() => setForm({ editing: null })}>
            + {t("team.addEntry")}
          </button>
        ) : (
          <span className="rounded-full bg-surface0 px-2 py-0.5 text-[11px] text-subtext0" data-read-only>{t("team.readOnlyBadge")}</span>
        )}
      </div>
      {entries.length === 0 ? (
        <p className="py-4 text-center text-sm text-overlay0">{t("team.noEntries")}</p>
      ) : (
        entries.map((entry) => (
          <div key={entry.id} className="flex items-center gap-2 rounded-lg bg-base px-3 py-2" data-team-entry={entry.title}>
            <div className="min-w-0 flex-1">
              <div className="truncate text-sm">{entry.title}</div>
              {entry.username && <div className="truncate text-xs text-subtext0">{entry.username}</div>}
              {entry.url && <div className="truncate text-xs text-blue">{entry.url}</div>}
              <div className="text-[11px] text-overlay0">{t("team.createdBy", { name: creator(entry) })}</div>
            </div>
            <button type="button" className={icon} title={t("team.copyPassword")} disabled={entry.password === ""} data-action="copy-password" onClick={() => void copy(entry)}>
              {copied === entry.id ? "✓" : "⧉"}
            </button>
            {viewer.canWrite && (
              <>
                <button type="button" className={icon} title={t("common.edit")} data-action="edit-team-entry" onClick={() => setForm({ editing: entry })}>✎</button>
                <button type="button" className={`${icon} hover:text-red`} title={t("common.delete")} data-action="delete-team-entry" onClick={() => void remove(entry)}>✕</button>
              </>
            )}
          </div>
        ))
      )}
    </div>
  );
}
