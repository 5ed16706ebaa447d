// The team category's audit log, newest first, each change as a sentence with its icon.

import { useTranslation } from "react-i18next";
import type { TeamAuditEntry } from "../../types";

const ICONS: Readonly<Record<string, string>> = {
  category_created: "✨", category_renamed: "✎", member_invited: "📨", invite_revoked: "🚫", invite_accepted: "🎉",
  member_role_changed: "🔄", member_removed: "👋", member_left: "🚪", entry_created: "➕", entry_updated: "✏️", entry_deleted: "🗑️",
};
export const teamAuditIcon = (action: string) => ICONS[action] ?? "•";

function roleOf(details: unknown): string {
  if (details && typeof details === "object" && !Array.isArray(details) && "role" in details) return String((details as { role: unknown }).role);
  return "";
}

export function AuditTab({ rows, loading }: { rows: TeamAuditEntry[]; loading: boolean }) {
  const { t, i18n } = useTranslation();
  if (loading) return <p className="py-6 text-center text-sm text-overlay0">{t("common.loading")}</p>;
  if (rows.length === 0) return <p className="py-6 text-center text-sm text-overlay0">{t("team.audit.empty")}</p>;
  const when = (at: string) => {
    try {
      return new Date(at).toLocaleString(i18n.language, { year: "numeric", month: "short", day: "numeric", hour: "2-digit", minute: "2-digit" });
    } catch {
      return at;
    }
  };
  return (
    <ul className="flex flex-col gap-1" data-team-audit>
      {rows.map((row) => {
        const key = `team.audit.${row.action}`;
        const sentence = i18n.exists(key) ? t(key, { actor: row.actor_label, target: row.target_label ?? "", role: roleOf(row.details) }) : row.action;
        return (
          <li key={row.id} className="flex items-start gap-2 rounded-lg bg-base px-3 py-2 text-xs" data-audit-action={row.action}>
            <span aria-hidden="true">{teamAuditIcon(row.action)}</span>
            <span className="min-w-0 flex-1 text-subtext1">{sentence}</span>
            <span className="shrink-0 text-overlay0">{when(row.created_at)}</span>
          </li>
        );
      })}
    </ul>
  );
}
