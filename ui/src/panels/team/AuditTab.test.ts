import { expect, it } from "vitest";
import type { TeamAuditEntry, TeamMember } from "../../types";
import { auditActor, auditTime } from "./AuditTab";

const member = (member_id: string, member_email: string | null): TeamMember => ({
  id: `m-${member_id}`, team_category_id: "c", member_id, member_email, display_name: "owner@example.com", avatar_url: "", joined_at: "", role: "member",
});
const row = (actor_id: string | null, actor_label: string): TeamAuditEntry => ({
  id: "a", actor_id, actor_label, action: "entry_created", target_label: "t", details: {}, created_at: "",
});

it.each([
  ["a listed member, by e-mail, whatever display name it chose", row("u1", "Jefa"), "ana@example.com"],
  ["an account no longer listed, by the stored label", row("u9", "antiguo@example.com"), "antiguo@example.com"],
  ["a listed member without an e-mail, by the stored label", row("u2", "sin@example.com"), "sin@example.com"],
  ["a row without actor, by the stored label", row(null, "servicio"), "servicio"],
])("the audit names %s", (_case, entry, shown) => {
  expect(auditActor(entry, [member("u1", "ana@example.com"), member("u2", null)])).toBe(shown);
});

it.each([
  ["an empty time", "", (text: string) => text === ""],
  ["the backend's RFC 3339 time", "2026-12-17T06:22:15.123456+00:00", (text: string) => text.includes("2026")],
  ["a time with a blank before the hour", "2026-12-17 06:22:15.123+00:00", (text: string) => text.includes("2026")],
  ["a text that is no time", "ayer", (text: string) => text === "ayer"],
])("the audit shows %s without Invalid Date", (_case, at, fits) => {
  const shown = auditTime(at, "es");
  expect(shown).not.toContain("Invalid");
  expect(fits(shown)).toBe(true);
});

// Every action the backend's triggers write into a trail has its sentence in both languages, so
// no change (a re-key above all) shows up as a bare action name.
it("every action the backend records has a sentence in Spanish and in English", async () => {
  const { readdirSync, readFileSync } = await import("node:fs");
  const { join } = await import("node:path");
  const es = (await import("../../i18n/es.json")).default as { team: { audit: Record<string, string> } };
  const en = (await import("../../i18n/en.json")).default as { team: { audit: Record<string, string> } };
  const migrations = join(__dirname, "../../../../backend/migrations");
  const actions = new Set<string>();
  for (const file of readdirSync(migrations)) {
    const sql = readFileSync(join(migrations, file), "utf8");
    for (const m of sql.matchAll(/append_team_audit\([^,]+,\s*'([a-z_]+)'/g)) actions.add(m[1]);
  }
  expect(actions).toContain("team_rekeyed");
  const missing = [...actions].filter((a) => !es.team.audit[a] || !en.team.audit[a]);
  expect(missing).toStrictEqual([]);
});
