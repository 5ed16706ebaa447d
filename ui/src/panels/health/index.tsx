// The report on the vault's passwords: weak, old and reused logins from the native audit, the
// breach check of every password on demand, and one score over all four. The last breach result
// is kept in session storage, so reopening the panel does not repeat the network check. A check
// that fails shows its error and keeps nothing: it never reads as a clean vault.

import { useEffect, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { api } from "../../api";
import { PanelFrame } from "../../components/PanelFrame";
import {
  computeHealthScore, healthRatingKey, healthScoreColor, HIBP_LAST_CHECK_KEY, readLastCheck, type HibpLastCheck,
} from "../../lib/healthScore";
import type { HealthPanelProps, HealthReport, PwnedHit } from "../../types";
import { nativeError } from "../../i18n/nativeMessages";

type CheckState = "idle" | "running" | "done";

function storedHits(): PwnedHit[] | null {
  try {
    return readLastCheck(sessionStorage.getItem(HIBP_LAST_CHECK_KEY));
  } catch {
    return null;
  }
}

export default function HealthPanel({ onClose, onFilterIds, maxAgeDays = 90 }: HealthPanelProps) {
  const { t } = useTranslation();
  const [report, setReport] = useState<HealthReport | null>(null);
  const [loading, setLoading] = useState(true);
  const [hits, setHits] = useState<PwnedHit[]>(() => storedHits() ?? []);
  const [check, setCheck] = useState<CheckState>(() => (storedHits() ? "done" : "idle"));
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    setLoading(true);
    api.vaultHealth(maxAgeDays).then(
      (r) => live && (setReport(r), setLoading(false)),
      () => live && (setReport(null), setLoading(false)),
    );
    return () => {
      live = false;
    };
  }, [maxAgeDays]);

  const runCheck = async () => {
    if (check === "running") return;
    setCheck("running");
    setError(null);
    try {
      const answer = await api.vaultCheckPwned();
      setHits(answer);
      try {
        const stored: HibpLastCheck = { hits: answer, at: Date.now() };
        sessionStorage.setItem(HIBP_LAST_CHECK_KEY, JSON.stringify(stored));
      } catch {
        /* not kept: the next opening checks again */
      }
      setCheck("done");
    } catch (thrown) {
      setError(nativeError(thrown));
      setCheck("idle");
    }
  };

  const score = report ? computeHealthScore(report, hits.length) : 0;
  const color = healthScoreColor(score);
  const reusedIds = useMemo(() => [...new Set(report?.reused_groups.flat() ?? [])], [report]);

  if (loading || !report) {
    return (
      <PanelFrame name="health" title={t("health.title")} width="20rem" onClose={onClose}>
        {loading ? (
          <div className="py-4 text-center text-sm text-overlay0">{t("health.analyzing")}</div>
        ) : (
          <div className="flex flex-col items-center gap-3 py-2">
            <div className="text-sm text-red" role="alert">{t("health.locked")}</div>
            <button type="button" className="rounded-lg bg-surface0 px-3 py-1.5 text-xs" onClick={onClose}>{t("common.close")}</button>
          </div>
        )}
      </PanelFrame>
    );
  }

  const breachedDesc =
    check === "idle" ? t("health.issues.breachedNotChecked") : check === "running" ? t("health.hibp.checking") : t("health.issues.breachedFound");
  const tiles = [
    { id: "weak", icon: "🔴", label: t("health.issues.weak"), ids: report.weak_ids, desc: t("health.issues.weakDesc"), tone: "text-red" },
    { id: "old", icon: "🟡", label: t("health.issues.old"), ids: report.old_ids, desc: t("health.issues.oldDesc", { days: maxAgeDays }), tone: "text-yellow" },
    {
      id: "reused", icon: "🔁", label: t("health.issues.reused"), ids: reusedIds,
      desc: t("health.issues.reusedDesc", { count: report.reused_groups.length }), tone: "text-peach",
    },
    { id: "breached", icon: "💧", label: t("health.issues.breached"), ids: hits.map((h) => h.id), desc: breachedDesc, tone: "text-red" },
  ];

  return (
    <PanelFrame name="health" title={t("health.title")} width="480px" onClose={onClose}>
      <div className="flex flex-col gap-3">
        <div className="rounded-xl border border-surface0 bg-base p-4" data-score-box>
          <div className="flex items-center justify-between">
            <div>
              <div className="text-sm font-semibold">{t("health.score")}</div>
              <div className="text-xs text-overlay0">{t("health.analyzed", { count: report.total })}</div>
            </div>
            <div className="text-right" style={{ color }}>
              <div className="text-3xl font-bold" data-score>{score}</div>
              <div className="text-xs font-semibold" data-rating>{t(healthRatingKey(score))}</div>
            </div>
          </div>
          <div className="mt-3 h-1.5 overflow-hidden rounded-full bg-surface0">
            <div className="h-full rounded-full" style={{ width: `${score}%`, background: color }} />
          </div>
        </div>
        <div className="grid grid-cols-2 gap-2">
          {tiles.map((tile) => (
            <div key={tile.id} className="flex flex-col gap-1 rounded-xl border border-surface0 bg-base p-3" data-tile={tile.id}>
              <div className="flex items-center gap-1.5 text-xs text-subtext1">
                <span aria-hidden="true">{tile.icon}</span>
                <span>{tile.label}</span>
              </div>
              <div className={`text-2xl font-bold ${tile.ids.length > 0 ? tile.tone : "text-green"}`} data-count>{tile.ids.length}</div>
              <div className="text-[11px] text-overlay0">{tile.desc}</div>
              {tile.ids.length > 0 && (
                <button type="button" className="self-start text-[11px] text-blue hover:underline" data-view-entries
                  onClick={() => { onFilterIds(tile.ids, tile.label); onClose(); }}>
                  {t("health.hibp.viewEntries")}
                </button>
              )}
            </div>
          ))}
        </div>
        <div className="rounded-xl border border-surface0 bg-base p-4" data-breach-box>
          {check === "idle" && (
            <div className="flex items-center gap-3">
              <div className="flex-1">
                <div className="text-sm font-semibold">{t("health.hibp.title")}</div>
                <div className="text-xs text-overlay0">{t("health.hibp.desc")}</div>
              </div>
              <button type="button" className="rounded-lg bg-mauve px-3 py-1.5 text-xs font-semibold text-base hover:bg-mauve-strong" onClick={() => void runCheck()}>
                {t("health.hibp.check")}
              </button>
            </div>
          )}
          {check === "running" && (
            <div className="flex items-center gap-2 text-sm text-subtext1">
              <span className="inline-block h-4 w-4 animate-spin rounded-full border-2 border-mauve border-t-transparent" />
              {t("health.hibp.checking")}
            </div>
          )}
          {check === "done" && (
            <div className="flex items-center gap-3">
              <div className={`flex-1 text-sm font-semibold ${hits.length === 0 ? "text-green" : "text-red"}`} data-breach-result>
                {hits.length === 0 ? t("health.hibp.allClear") : t("health.hibp.found", { count: hits.length })}
              </div>
              <button type="button" className="text-xs text-blue hover:underline" onClick={() => void runCheck()}>{t("health.hibp.retry")}</button>
            </div>
          )}
          {error && <div className="mt-2 text-xs text-red" role="alert" data-breach-error>{error}</div>}
        </div>
      </div>
    </PanelFrame>
  );
}
