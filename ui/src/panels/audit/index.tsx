// The newest 200 events of the vault's access log, and clearing it. A clear that fails leaves the
// table as it was and shows the failure, so the user never takes a kept log for an erased one.

import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { api } from "../../api";
import { PanelFrame } from "../../components/PanelFrame";
import { confirmDialog } from "../../hooks/systemDialogs";
import { languageDate } from "../../lib/dates";
import type { AccessLogEntry, AuditPanelProps } from "../../types";
import { nativeError, nativeText } from "../../i18n/nativeMessages";

/** The badge of each known event type (its colour, and that colour at 20 % behind it); any other
 *  type is drawn muted with its raw text. */
export const ACCESS_LOG_COLORS: Readonly<Record<string, string>> = Object.freeze({
  unlock_ok: "text-green bg-green/20",
  unlock_fail: "text-red bg-red/20",
  cloud_login: "text-blue bg-blue/20",
  cloud_logout: "text-mauve bg-mauve/20",
  auto_backup: "text-green bg-green/20",
  auto_backup_error: "text-red bg-red/20",
  mfa_enrolled: "text-green bg-green/20",
  mfa_unenrolled: "text-yellow bg-yellow/20",
  mfa_verified: "text-green bg-green/20",
  ext_fill: "text-blue bg-blue/20",
  ext_save: "text-green bg-green/20",
  ext_token_reset: "text-yellow bg-yellow/20",
});
const OTHER_EVENT = "text-log-muted bg-log-muted/20";
const LOG_LIMIT = 200;

/** SQLite's UTC text ("YYYY-MM-DD HH:MM:SS", no zone mark) in local time, in the interface
 *  language's form; text that is no date is shown as it stands. */
function shownDate(createdAt: string, language: string): string {
  return languageDate(createdAt, language, { day: "2-digit", month: "2-digit", year: "numeric", hour: "2-digit", minute: "2-digit", second: "2-digit" });
}

export default function AuditLogPanel({ onClose }: AuditPanelProps) {
  const { t, i18n } = useTranslation();
  const [rows, setRows] = useState<AccessLogEntry[]>([]);
  const [loading, setLoading] = useState(true);
  const [clearing, setClearing] = useState(false);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    api.getAccessLog(LOG_LIMIT).then(setRows, () => setRows([])).finally(() => setLoading(false));
  }, []);

  const clear = async () => {
    if (!(await confirmDialog(`${t("audit.clear")}?`))) return;
    setClearing(true);
    setError(null);
    try {
      await api.clearAccessLog();
      setRows([]);
    } catch (thrown) {
      setError(nativeError(thrown));
    }
    setClearing(false);
  };

  const label = (type: string) => (i18n.exists(`audit.events.${type}`) ? t(`audit.events.${type}`) : type);

  const header = (
    <button type="button" className="rounded-md bg-red/10 px-2 py-1 text-xs text-red hover:bg-red/20 disabled:opacity-50"
      disabled={clearing || rows.length === 0} data-clear-log onClick={() => void clear()}>
      {clearing ? t("audit.clearing") : t("audit.clear")}
    </button>
  );

  return (
    <PanelFrame name="audit" icon="📋" title={t("audit.title")} width="720px" maxHeight="80vh" onClose={onClose} closeOnBackdrop
      tabs={<div className="flex items-center justify-end gap-2 py-2">{error && <span className="flex-1 text-xs text-red" role="alert" data-message>{error}</span>}{header}</div>}>
      {loading ? (
        <div className="py-6 text-center text-sm text-overlay0">{t("common.loading")}</div>
      ) : rows.length === 0 ? (
        <div className="py-8 text-center text-sm text-overlay0" data-no-events>{t("audit.noEvents")}</div>
      ) : (
        <table className="w-full text-left text-xs" data-access-log>
          <thead className="sticky top-0 bg-mantle text-overlay0">
            <tr>
              <th className="py-2 pr-3 font-medium">{t("audit.columns.date")}</th>
              <th className="py-2 pr-3 font-medium">{t("audit.columns.event")}</th>
              <th className="py-2 font-medium">{t("audit.columns.detail")}</th>
            </tr>
          </thead>
          <tbody>
            {rows.map((row) => (
              <tr key={row.id} className="border-t border-log-divider" data-log-row={row.event_type}>
                <td className="py-1.5 pr-3 whitespace-nowrap text-subtext0">{shownDate(row.created_at, i18n.language)}</td>
                <td className="py-1.5 pr-3">
                  <span className={`rounded px-1.5 py-0.5 text-[11px] font-medium ${ACCESS_LOG_COLORS[row.event_type] ?? OTHER_EVENT}`}>{label(row.event_type)}</span>
                </td>
                <td className="py-1.5 break-all text-subtext1">{row.detail === "" ? t("common.na") : nativeText(row.detail)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </PanelFrame>
  );
}
