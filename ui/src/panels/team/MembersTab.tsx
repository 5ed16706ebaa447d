// The members of a team category: inviting (owner), the members with their roles, role changes
// and removal (owner, never on the owner), and the pending invitations (owner).

import { useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { api } from "../../api";
import { alertDialog, confirmDialog } from "../../hooks/systemDialogs";
import type { TeamCategory, TeamInvitation, TeamMember } from "../../types";
import { inviteLink, memberLabel, memberShown, sortedMembers, type Viewer } from "./roles";
import { nativeError } from "../../i18n/nativeMessages";

type Props = {
  category: TeamCategory;
  members: TeamMember[];
  invitations: TeamInvitation[];
  viewer: Viewer;
  refreshing: boolean;
  onRefresh: () => Promise<void>;
  onMembers: (update: (members: TeamMember[]) => TeamMember[]) => void;
  onInvitations: (update: (invitations: TeamInvitation[]) => TeamInvitation[]) => void;
};

const BADGES: Readonly<Record<string, string>> = { owner: "text-blue bg-blue/15", admin: "text-mauve bg-mauve/15", member: "text-subtext0 bg-surface0" };

export function MembersTab(props: Props) {
  const { t } = useTranslation();
  const { category, viewer } = props;
  const [email, setEmail] = useState("");
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<{ ok: boolean; text: string } | null>(null);
  const [link, setLink] = useState<string | null>(null);
  const [linkCopied, setLinkCopied] = useState(false);
  const [changing, setChanging] = useState<string | null>(null);

  const invite = async (event: FormEvent) => {
    event.preventDefault();
    const trimmed = email.trim();
    if (trimmed === "" || busy) return;
    setBusy(true);
    setMessage(null);
    setLink(null);
    try {
      const result = await api.teamInvite(category.id, category.name, trimmed);
      setLink(inviteLink(result.token));
      setMessage(result.email_sent ? { ok: true, text: t("team.inviteSent") } : { ok: false, text: t("team.inviteEmailFailed", { error: result.email_error ?? "?" }) });
      setEmail("");
      await props.onRefresh();
    } catch (thrown) {
      setMessage({ ok: false, text: nativeError(thrown) });
    }
    setBusy(false);
  };

  const copyLink = async () => {
    if (!link) return;
    await navigator.clipboard.writeText(link).then(() => {
      setLinkCopied(true);
      setTimeout(() => setLinkCopied(false), 2000);
    }, () => {});
  };

  const setRole = async (member: TeamMember, role: string) => {
    setChanging(member.member_id);
    try {
      await api.teamSetMemberRole(category.id, member.member_id, role, memberLabel(member));
      props.onMembers((list) => list.map((m) => (m.member_id === member.member_id ? { ...m, role } : m)));
    } catch (thrown) {
      await alertDialog(String(thrown));
    }
    setChanging(null);
  };

  const remove = async (member: TeamMember) => {
    if (!(await confirmDialog(t("team.removeMemberConfirm")))) return;
    try {
      await api.teamRemoveMember(category.id, member.member_id, memberLabel(member));
      props.onMembers((list) => list.filter((m) => m.member_id !== member.member_id));
    } catch (thrown) {
      await alertDialog(String(thrown));
    }
  };

  const revoke = async (invitation: TeamInvitation) => {
    if (!(await confirmDialog(t("team.revokeConfirm")))) return;
    try {
      await api.teamRevokeInvitation(invitation.id, category.id, invitation.invitee_email);
      props.onInvitations((list) => list.filter((i) => i.id !== invitation.id));
    } catch (thrown) {
      await alertDialog(String(thrown));
    }
  };

  const pending = props.invitations.filter((i) => i.status === "pending");
  return (
    <div className="flex flex-col gap-4" data-team-tab="members">
      {viewer.isOwner && (
        <form className="flex flex-col gap-2" data-form="team-invite" onSubmit={(e) => void invite(e)}>
          <h3 className="text-sm font-semibold">{t("team.inviteTitle")}</h3>
          <div className="flex gap-2">
            <input type="email" name="invite_email" className="min-w-0 flex-1 rounded-lg border border-surface0 bg-base px-3 py-2 text-sm outline-none focus:border-mauve"
              placeholder={t("team.invitePlaceholder")} value={email} onChange={(e) => setEmail(e.target.value)} />
            <button type="submit" className="rounded-lg bg-mauve px-3 py-2 text-sm font-semibold text-base disabled:opacity-50" disabled={busy || email.trim() === ""}>
              {busy ? "…" : t("team.inviteBtn")}
            </button>
          </div>
          {message && <p className={`text-xs ${message.ok ? "text-green" : "text-red"}`} data-message="invite">{message.text}</p>}
          {link && (
            <div className="flex gap-2">
              <input readOnly name="invite_link" className="min-w-0 flex-1 rounded-lg bg-base px-3 py-1 font-mono text-xs" value={link} />
              <button type="button" className="rounded-lg bg-surface0 px-2 text-xs" onClick={() => void copyLink()}>{linkCopied ? "✓" : t("common.copy")}</button>
            </div>
          )}
        </form>
      )}
      <div className="flex items-center gap-2">
        <h3 className="text-sm font-semibold">{t("team.membersCount", { count: props.members.length })}</h3>
        <button type="button" className={`text-overlay0 hover:text-text disabled:opacity-50 ${props.refreshing ? "animate-spin" : ""}`} title={t("team.refreshMembers")}
          disabled={props.refreshing} onClick={() => void props.onRefresh()}>↻</button>
      </div>
      {props.members.length === 0 ? (
        <p className="text-sm text-overlay0">{t("team.noMembers")}</p>
      ) : (
        <ul className="flex flex-col gap-1">
          {sortedMembers(props.members).map((member) => (
            <li key={member.member_id} className="flex items-center gap-2 rounded-lg bg-base px-3 py-2 text-sm" data-member={memberShown(member)}>
              {member.avatar_url ? <img src={member.avatar_url} alt="" className="h-6 w-6 rounded-full object-cover" /> : <span aria-hidden="true">👤</span>}
              <div className="min-w-0 flex-1">
                {member.display_name && <div className="truncate">{member.display_name}</div>}
                <div className="truncate text-xs text-subtext0">{memberShown(member)}</div>
              </div>
              {viewer.isOwner && member.role !== "owner" && member.member_id !== category.owner_id ? (
                <>
                  <select name="member_role" value={member.role} disabled={changing === member.member_id} onChange={(e) => void setRole(member, e.target.value)}
                    className="rounded-md border border-surface0 bg-mantle px-1 py-0.5 text-xs">
                    <option value="admin">{t("team.roles.admin")}</option>
                    <option value="member">{t("team.roles.member")}</option>
                  </select>
                  <button type="button" className="px-1 text-overlay0 hover:text-red" title={t("team.removeMemberConfirm")} data-action="remove-member" onClick={() => void remove(member)}>✕</button>
                </>
              ) : (
                <span className={`rounded-full px-2 py-0.5 text-[11px] ${BADGES[member.role] ?? BADGES.member}`} data-role={member.role}>
                  {t(`team.roles.${member.role in BADGES ? member.role : "member"}`)}
                </span>
              )}
            </li>
          ))}
        </ul>
      )}
      {viewer.isOwner && pending.length > 0 && (
        <div className="flex flex-col gap-1" data-pending-invitations>
          <h3 className="text-sm font-semibold">{t("team.pendingInvitations")}</h3>
          {pending.map((invitation) => (
            <div key={invitation.id} className="flex items-center gap-2 rounded-lg bg-base px-3 py-2 text-sm" data-invitation={invitation.invitee_email}>
              <span className="min-w-0 flex-1 truncate">{invitation.invitee_email}</span>
              <span className="text-xs text-yellow">{t("team.statusPending")}</span>
              <button type="button" className="px-1 text-overlay0 hover:text-red" aria-label={t("team.revokeConfirm")} onClick={() => void revoke(invitation)}>✕</button>
            </div>
          ))}
        </div>
      )}
    </div>
  );
}
