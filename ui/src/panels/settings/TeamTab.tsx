// The team tab: create a team category, open one, delete one. The list belongs to the main window.
// Only the owner may delete a category (the backend decides), so only the owner is offered it; a
// member leaves from the category's own panel.

import { useEffect, useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { api } from "../../api";
import { alertDialog, confirmDialog } from "../../hooks/systemDialogs";
import type { SettingsPanelProps, TeamCategory } from "../../types";
import { MessageLine, field, primaryButton, secondaryButton, sectionText, type Message } from "./Message";

export function TeamTab(props: SettingsPanelProps) {
  const { t } = useTranslation();
  const [name, setName] = useState("");
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<Message>(null);
  const [userId, setUserId] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    api.getVaultSetting("cloud_user_id").then((id) => live && setUserId(id), () => {});
    return () => {
      live = false;
    };
  }, []);

  if (!props.isCloudMode) {
    return <p className={sectionText} data-tab-body="equipo">{t("settings.discord.requiresCloud")}</p>;
  }

  const create = async (event: FormEvent) => {
    event.preventDefault();
    const trimmed = name.trim();
    if (trimmed === "" || busy) return;
    setBusy(true);
    setMessage(null);
    try {
      props.onTeamCategoryCreated(await api.teamCreateCategory(trimmed));
      setName("");
      setMessage({ ok: true, text: t("team.categoryCreated") });
    } catch (thrown) {
      setMessage({ ok: false, text: String(thrown) });
    }
    setBusy(false);
  };

  const remove = async (category: TeamCategory) => {
    if (!(await confirmDialog(t("team.deleteConfirm", { name: category.name })))) return;
    try {
      await api.teamDeleteCategory(category.id);
      props.onTeamCategoryDeleted(category.id);
    } catch (thrown) {
      await alertDialog(String(thrown));
    }
  };

  return (
    <div className="flex flex-col gap-3" data-tab-body="equipo">
      <form className="flex gap-2" data-form="team-category" onSubmit={(e) => void create(e)}>
        <input name="team_category" className={field} placeholder={t("team.newCategoryPlaceholder")} value={name} onChange={(e) => setName(e.target.value)} />
        <button type="submit" className={`${primaryButton} shrink-0`} disabled={busy || name.trim() === ""}>{busy ? "…" : t("team.createBtn")}</button>
      </form>
      <MessageLine message={message} name="team" />
      {props.teamCategories.length === 0 ? (
        <p className={sectionText}>{t("team.noCategories")}</p>
      ) : (
        <ul className="flex flex-col gap-1">
          {props.teamCategories.map((category) => (
            <li key={category.id} className="flex items-center gap-2 rounded-lg bg-base px-3 py-2 text-sm" data-team-category={category.name}>
              <span aria-hidden="true">👥</span>
              <span className="min-w-0 flex-1 truncate">{category.name}</span>
              <button type="button" className={`${secondaryButton} py-1 text-xs`} onClick={() => props.onOpenTeamCategory(category)}>{t("team.manage")}</button>
              {userId !== null && userId !== "" && userId === category.owner_id && (
                <button type="button" className="px-1 text-overlay0 hover:text-red" aria-label={t("team.deleteCategory")} data-action="delete-category" onClick={() => void remove(category)}>✕</button>
              )}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
