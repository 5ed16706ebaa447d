// The health panel's arithmetic: one score from 0 to 100 out of the weak, old, reused and
// breached counts, its colour and its rating word, and the stored result of the last breach check.

import type { HealthReport, PwnedHit } from "../types";

/** 100 for a vault without logins; otherwise 100 less capped penalties per problem, never below 0. */
export function computeHealthScore(report: HealthReport, breached: number): number {
  if (report.total === 0) return 100;
  const reused = report.reused_groups.reduce((sum, group) => sum + group.length, 0);
  const penalty =
    Math.min(8 * report.weak_ids.length, 32) + Math.min(4 * report.old_ids.length, 20) + Math.min(6 * reused, 24) + Math.min(12 * breached, 36);
  return Math.max(0, 100 - penalty);
}

export function healthScoreColor(score: number): string {
  if (score >= 70) return "#a6da95";
  if (score >= 50) return "#eed49f";
  if (score >= 30) return "#f5a97f";
  return "#ed8796";
}

export function healthRatingKey(score: number): string {
  if (score >= 90) return "health.ratings.excellent";
  if (score >= 70) return "health.ratings.good";
  if (score >= 50) return "health.ratings.fair";
  if (score >= 30) return "health.ratings.poor";
  return "health.ratings.critical";
}

/** Session-storage key of the last breach check that ran. */
export const HIBP_LAST_CHECK_KEY = "tv.hibp.lastCheck";

export type HibpLastCheck = { hits: PwnedHit[]; at: number };

/** The stored check's hits, or null when nothing readable is stored. */
export function readLastCheck(stored: string | null): PwnedHit[] | null {
  if (stored === null) return null;
  try {
    const parsed: unknown = JSON.parse(stored);
    if (!parsed || typeof parsed !== "object" || !Array.isArray((parsed as HibpLastCheck).hits)) return null;
    return (parsed as HibpLastCheck).hits.filter((h) => h && typeof h.id === "number" && typeof h.hit_count === "number");
  } catch {
    return null;
  }
}
