import { describe, expect, it } from "vitest";
import { computeHealthScore, healthRatingKey, healthScoreColor, readLastCheck } from "./healthScore";

const report = (total: number, weak: number, old: number, groups: number[]) => ({
  total,
  weak_ids: Array.from({ length: weak }, (_, i) => i),
  old_ids: Array.from({ length: old }, (_, i) => 100 + i),
  reused_groups: groups.map((size, g) => Array.from({ length: size }, (_, i) => 1000 * (g + 1) + i)),
});

describe("health score", () => {
  it.each([
    ["an empty vault, even with hits", report(0, 0, 0, []), 3, 100, "health.ratings.excellent", "#a6da95"],
    ["2 weak, 1 old, a group of 3", report(10, 2, 1, [3]), 0, 62, "health.ratings.fair", "#eed49f"],
    ["every penalty past its cap", report(20, 5, 6, [3, 3]), 4, 0, "health.ratings.critical", "#ed8796"],
    ["one breached", report(5, 0, 0, []), 1, 88, "health.ratings.good", "#a6da95"],
  ])("%s", (_what, r, breached, score, rating, color) => {
    const s = computeHealthScore(r, breached);
    expect([s, healthRatingKey(s), healthScoreColor(s)]).toEqual([score, rating, color]);
  });

  it.each([
    [90, "health.ratings.excellent", "#a6da95"],
    [89, "health.ratings.good", "#a6da95"],
    [70, "health.ratings.good", "#a6da95"],
    [69, "health.ratings.fair", "#eed49f"],
    [50, "health.ratings.fair", "#eed49f"],
    [49, "health.ratings.poor", "#f5a97f"],
    [30, "health.ratings.poor", "#f5a97f"],
    [29, "health.ratings.critical", "#ed8796"],
  ])("score %i is %s in %s", (score, rating, color) => {
    expect([healthRatingKey(score), healthScoreColor(score)]).toEqual([rating, color]);
  });

  it.each([
    [null, null],
    ["not json", null],
    ['{"at":1}', null],
    ['{"hits":[{"id":3,"hit_count":12}],"at":1}', [{ id: 3, hit_count: 12 }]],
  ])("stored check %s", (stored, hits) => {
    expect(readLastCheck(stored)).toEqual(hits);
  });
});
