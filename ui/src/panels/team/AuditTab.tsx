// The team category's audit log, newest first, each change as a sentence with its icon. The actor
// is named by the e-mail the member list gives for its account id, which no member chooses (a
// display name is each member's own to set); rows of an account no longer listed fall back to
// the label the backend stored with them.

import { useTranslation } from "react-i18next";
import { spanishDate } from "../../lib/dates";
import type { TeamAuditEntry, TeamMember } from "../../types";

const ICONS: Readonly<Record<string, string>> = {
  category_created: "✨", category_renamed: "✎", team_rekeyed: "🔑", member_invited: "📨", invite_revoked: "🚫", invite_accepted: "🎉",
  member_role_changed: "🔄", member_removed: "👋", member_left: "🚪", entry_created: "➕", entry_updated: "✏️", entry_deleted: "🗑️",
};
export const teamAuditIcon = (action: string) => ICONS[action] ?? "•";

function roleOf(details: unknown): string {
  if (details && typeof details === "object" && !Array.isArray(details) && "role" in details) return String((details as { role: unknown }).role);
  return "";
}

/** Who did it: the member's e-mail by account id, else the stored label. */
export function auditActor(row: TeamAuditEntry, members: readonly TeamMember[]): string {
  const member = row.actor_id === null ? undefined : members.find((m) => m.member_id === row.actor_id);
  return member?.member_email ?? row.actor_label;
}

/** When it happened, in the page's language; the stored text when it is no time, nothing when empty. */
export function auditTime(at: string, language: string): string {
  if (at.trim() === "") return "";
  const d = new Date(at.includes("T") ? at : at.replace(" ", "T"));
  if (Number.isNaN(d.getTime())) return spanishDate(at);
  return d.toLocaleString(language, { year: "numeric", month: "short", day: "numeric", hour: "2-digit", minute: "2-digit" });
}

export function AuditTab({ rows, members, loading }: { rows: TeamAuditEntry[]; members: readonly TeamMember[]; loading: boolean }) {
  const { t, i18n } = useTranslation();
  if (loading) return <p className="py-6 text-center text-sm text-overlay0">{t("common.loading")}</p>;
  if (rows.length === 0) return <p className="py-6 text-center text-sm text-overlay0">{t("team.audit.empty")}</p>;
  return (
    <ul className="flex flex-col gap-1" data-team-audit>
      {rows.map((row) => {
        const key = `team.audit.${row.action}`;
        const sentence = i18n.exists(key) ? t(key, { actor: auditActor(row, members), target: row.target_label ?? "", role: roleOf(row.details) }) : row.action;
        return (
          <li key={row.id} className="flex items-start gap-2 rounded-lg bg-base px-3 py-2 text-xs" data-audit-action={row.action}>
            <span aria-hidden="true">{teamAuditIcon(row.action)}</span>
            <span className="min-w-0 flex-1 text-subtext1">{sentence}</span>
            <span className="shrink-0 text-overlay0">{auditTime(row.created_at, i18n.language)}</span>
          </li>
        );
      })}
    </ul>
  );
}
