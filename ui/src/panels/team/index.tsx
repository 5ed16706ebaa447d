// A team category: its entries, members and audit log, and renaming, deleting or leaving it.
// Controls are shown by the viewer's role; the backend's policies decide what goes through.

import { useCallback, useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { api } from "../../api";
import { PanelFrame } from "../../components/PanelFrame";
import { alertDialog, confirmDialog } from "../../hooks/systemDialogs";
import { usePageShown } from "../../hooks/usePageShown";
import type { TeamAuditEntry, TeamEntry, TeamInvitation, TeamMember, TeamPanelProps } from "../../types";
import { AuditTab } from "./AuditTab";
import { EntriesTab } from "./EntriesTab";
import { MembersTab } from "./MembersTab";
import { RenameField } from "./RenameField";
import { viewerOf } from "./roles";
import { nativeError } from "../../i18n/nativeMessages";

const TABS = [["entries", "team.tabEntries"], ["members", "team.tabMembers"], ["audit", "team.tabAudit"]] as const;
type Tab = (typeof TABS)[number][0];
const MEMBERS_REFRESH_MS = 60_000;
const AUDIT_LIMIT = 100;

export default function TeamCategoryPanel({ category, onClose, onDeleted, onRenamed }: TeamPanelProps) {
  const { t } = useTranslation();
  const [tab, setTab] = useState<Tab>("entries");
  const [entries, setEntries] = useState<TeamEntry[]>([]);
  const [members, setMembers] = useState<TeamMember[]>([]);
  const [invitations, setInvitations] = useState<TeamInvitation[]>([]);
  const [loading, setLoading] = useState(true);
  // A list the backend did not answer is said so, never shown as an empty team.
  const [loadError, setLoadError] = useState<string | null>(null);
  const [userId, setUserId] = useState<string | null>(null);
  const [renaming, setRenaming] = useState(false);
  const [audit, setAudit] = useState<TeamAuditEntry[]>([]);
  const [auditLoading, setAuditLoading] = useState(false);
  const [refreshing, setRefreshing] = useState(false);
  const viewer = viewerOf(category, members, userId);

  useEffect(() => {
    let live = true;
    (async () => {
      const id = await api.getVaultSetting("cloud_user_id").catch(() => null);
      if (live) setUserId(id);
      try {
        const [e, m, i] = await Promise.all([
          api.teamListEntries(category.id, category.enc_key), api.teamListMembers(category.id), api.teamListInvitations(category.id),
        ]);
        if (!live) return;
        setEntries(e);
        setMembers(m);
        setInvitations(i);
      } catch (thrown) {
        if (live) setLoadError(nativeError(thrown));
      }
      if (live) setLoading(false);
    })();
    return () => {
      live = false;
    };
  }, [category.id, category.enc_key]);

  const refreshMembers = useCallback(async () => {
    setRefreshing(true);
    try {
      const [m, i] = await Promise.all([api.teamListMembers(category.id), api.teamListInvitations(category.id)]);
      setMembers(m);
      setInvitations(i);
    } catch {
      /* keeps what is shown */
    }
    setRefreshing(false);
  }, [category.id]);

  // A hidden window reads nothing: its showing reads them again.
  const shown = usePageShown();
  useEffect(() => {
    if (loading || tab !== "members" || !shown) return;
    void refreshMembers();
    const timer = setInterval(() => void refreshMembers(), MEMBERS_REFRESH_MS);
    const onFocus = () => void refreshMembers();
    window.addEventListener("focus", onFocus);
    return () => {
      clearInterval(timer);
      window.removeEventListener("focus", onFocus);
    };
  }, [loading, tab, shown, refreshMembers]);

  useEffect(() => {
    if (loading || tab !== "audit") return;
    let live = true;
    setAuditLoading(true);
    api.teamListAuditLog(category.id, AUDIT_LIMIT)
      .then((rows) => live && setAudit(rows), (thrown) => {
        if (!live) return;
        setAudit([]);
        setLoadError(nativeError(thrown));
      })
      .finally(() => live && setAuditLoading(false));
    return () => {
      live = false;
    };
  }, [loading, tab, category.id]);

  const rename = async (name: string) => {
    try {
      await api.teamRenameCategory(category.id, name);
      onRenamed(name);
    } catch (thrown) {
      await alertDialog(String(thrown));
    }
  };

  const endCategory = async () => {
    const owner = viewer.isOwner;
    if (!(await confirmDialog(owner ? t("team.deleteConfirm", { name: category.name }) : t("team.leaveConfirm")))) return;
    try {
      await (owner ? api.teamDeleteCategory(category.id) : api.teamLeave(category.id));
      onDeleted();
    } catch (thrown) {
      await alertDialog(String(thrown));
    }
  };

  const title = (
    <span className="flex min-w-0 items-center gap-2">
      {renaming ? (
        <RenameField name={category.name} onCommit={rename} onEnd={() => setRenaming(false)} />
      ) : (
        <span className="truncate" data-team-name onDoubleClick={() => viewer.isOwner && setRenaming(true)}>{category.name}</span>
      )}
      {viewer.isOwner && !renaming && (
        <button type="button" className="text-xs text-overlay0 hover:text-text" title={t("team.renameTitle")} data-action="rename" onClick={() => setRenaming(true)}>✎</button>
      )}
      {viewer.isOwner && <span className="rounded-full bg-blue/15 px-2 py-0.5 text-[10px] font-normal text-blue">{t("team.owner")}</span>}
    </span>
  );

  const tabs = (
    <div className="flex gap-1" role="tablist">
      {TABS.map(([id, key]) => (
        <button key={id} type="button" role="tab" aria-selected={tab === id} data-tab={id} onClick={() => setTab(id)}
          className={`px-3 py-2 text-xs ${tab === id ? "border-b-2 border-blue text-blue" : "text-overlay0 hover:text-text"}`}>{t(key)}</button>
      ))}
    </div>
  );

  // Whether the viewer owns the category is known only once its account id was read: until then
  // neither "delete" nor "leave" is offered, so the owner never sees a leave button.
  const footer = (
    <div className="flex justify-between">
      {loading ? <span /> : (
        <button type="button" className="rounded-lg bg-red/10 px-3 py-1.5 text-xs text-red hover:bg-red/20" data-action={viewer.isOwner ? "delete-category" : "leave-category"}
          onClick={() => void endCategory()}>
          {viewer.isOwner ? t("team.deleteCategory") : t("team.leave")}
        </button>
      )}
      <button type="button" className="rounded-lg bg-surface0 px-3 py-1.5 text-xs hover:bg-surface1" onClick={onClose}>{t("common.close")}</button>
    </div>
  );

  return (
    <PanelFrame name="team" icon="👥" title={title} width="520px" maxHeight="85vh" onClose={onClose} tabs={tabs} footer={footer}>
      {loadError !== null && (
        <p role="alert" className="mb-2 rounded-lg bg-red/10 px-3 py-2 text-xs text-red" data-team-error>{t("team.loadFailed", { error: loadError })}</p>
      )}
      {loading ? (
        <p className="py-6 text-center text-sm text-overlay0">{t("common.loading")}</p>
      ) : tab === "entries" ? (
        <EntriesTab category={category} entries={entries} members={members} viewer={viewer} onEntries={setEntries} />
      ) : tab === "members" ? (
        <MembersTab category={category} members={members} invitations={invitations} viewer={viewer} refreshing={refreshing}
          onRefresh={refreshMembers} onMembers={setMembers} onInvitations={setInvitations} />
      ) : (
        <AuditTab rows={audit} members={members} loading={auditLoading} />
      )}
    </PanelFrame>
  );
}
