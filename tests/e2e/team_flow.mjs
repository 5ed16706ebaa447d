// Browser test of the team panels against two testhosts and the stand-ins: the owner creates a
// category, adds an entry, renames it (Enter and leaving the field send one rename), invites a
// member by e-mail, and sees the audit log; the member, signed in on a second testhost, sees the
// entries read-only, no invitation section and a leave button; the team search finds the entry.
// Screenshots go to build/screenshots/.
//
// Usage: node tests/e2e/team_flow.mjs <tolvarium-testhost> <tolvarium-standins>

import { mkdirSync, readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { check, runBrowserTest, startStandins } from "./harness.mjs";
import { addAccount, signedInPage, startHost } from "./session.mjs";

const [testhostPath, standinsPath] = process.argv.slice(2);
const root = resolve(import.meta.dirname, "../..");
const shotDir = process.env.SCREENSHOT_DIR ?? join(root, "build/screenshots");
const es = JSON.parse(readFileSync(join(root, "ui/src/i18n/es.json"), "utf8"));
const WAIT = { timeout: 20_000 };
const OWNER = "olga@example.com";
const MEMBER = "mario@example.com";
const MASTER = "contraseña-maestra-1";

async function main() {
  mkdirSync(shotDir, { recursive: true });
  const standins = await startStandins(standinsPath);
  await addAccount(standins, OWNER, MASTER);
  await addAccount(standins, MEMBER, MASTER);
  const owner = await startHost(testhostPath, standins);
  const { page, pageErrors } = await signedInPage(owner.host, OWNER, MASTER);
  const renames = [];
  page.on("request", (request) => {
    if (request.url().endsWith("/__ipc/main") && request.postDataJSON()?.cmd === "team_rename_category") renames.push(request.postDataJSON().args);
  });

  // Created from the settings' team tab, opened with "Gestionar".
  await page.locator(`button[title="${es.mainWindow.settings}"]`).click();
  const settings = page.getByRole("dialog", { name: es.settings.title, exact: true });
  await settings.locator('[data-tab="equipo"]').click();
  await settings.locator('input[name="team_category"]').fill("Oficina");
  await settings.locator('[data-form="team-category"] button[type="submit"]').click();
  await settings.locator('[data-team-category="Oficina"]').getByRole("button", { name: es.team.manage }).click();
  const team = page.getByRole("dialog").and(page.locator('[data-panel="team"]'));
  await team.locator('[data-team-tab="entries"]').waitFor(WAIT);
  check((await settings.count()) === 0, "managing a category closes the settings");

  await team.locator("[data-action=add-team-entry]").click();
  const form = team.locator('[data-form="team-entry"]');
  await form.locator('input[name="title"]').fill("Router");
  await form.locator('input[name="username"]').fill("admin");
  await form.getByRole("button", { name: `⚙ ${es.entryDialog.fields.generate}` }).click();
  await form.getByRole("button", { name: es.entryDialog.quickGen.useBtn }).click();
  await page.waitForFunction(() => (document.querySelector('[data-form="team-entry"] input[name="password"]')?.value ?? "").length === 20, null, WAIT);
  await form.locator('button[type="submit"]').click();
  await team.locator('[data-team-entry="Router"]').waitFor(WAIT);
  check((await team.locator('[data-team-entry="Router"]').textContent()).includes(es.team.createdByYou), "the new entry is shown as created by the owner");
  await page.screenshot({ path: join(shotDir, "panel-team-entries-owner.png") });

  // Rename: Enter commits and leaves the field, and the leaving sends nothing more.
  await team.locator("[data-action=rename]").click();
  await team.locator('input[name="team_name"]').fill("  Oficina central ");
  await team.locator('input[name="team_name"]').press("Enter");
  await page.waitForFunction(() => document.querySelector("[data-team-name]")?.textContent === "Oficina central", null, WAIT);
  await page.waitForTimeout(500);
  check(renames.length === 1 && renames[0].newName === "Oficina central", "a rename with Enter is sent once, trimmed", renames);
  await team.locator("[data-action=rename]").click();
  await team.locator('input[name="team_name"]').fill("   ");
  await team.locator('[data-team-tab="entries"] h3').click();
  await team.locator("[data-team-name]").waitFor(WAIT);
  check(renames.length === 1, "a blank name sends nothing", renames);

  // Invitation of the member, accepted on the stand-ins.
  await team.locator('[data-tab="members"]').click();
  await team.locator('input[name="invite_email"]').fill(MEMBER);
  await team.locator('[data-form="team-invite"] button[type="submit"]').click();
  await team.locator('input[name="invite_link"]').waitFor(WAIT);
  const link = await team.locator('input[name="invite_link"]').inputValue();
  const inviteToken = new URL(link).searchParams.get("token");
  check(Boolean(inviteToken), "the invitation link carries the token", link);
  await team.locator(`[data-invitation="${MEMBER}"]`).waitFor(WAIT);
  await standins.testRoute("POST", "team/accept", { token: inviteToken });
  await team.locator(`button[title="${es.team.refreshMembers}"]`).click();
  await team.locator(`[data-member="${MEMBER}"]`).waitFor(WAIT);
  check((await team.locator(`[data-member="${OWNER}"] select`).count()) === 0 && (await team.locator(`[data-member="${MEMBER}"] select`).count()) === 1,
    "the owner may change the member's role, never its own");
  await page.screenshot({ path: join(shotDir, "panel-team-members-owner.png") });

  await team.locator('[data-tab="audit"]').click();
  await team.locator("[data-team-audit]").waitFor(WAIT);
  const actions = await team.locator("[data-audit-action]").evaluateAll((rows) => rows.map((r) => r.getAttribute("data-audit-action")));
  check(actions.filter((a) => a === "category_renamed").length === 1 && actions.includes("entry_created"), "the audit log holds one rename and the entry", actions);
  await page.screenshot({ path: join(shotDir, "panel-team-audit.png") });
  await team.getByRole("button", { name: es.common.close }).last().click();

  // The team search finds the entry across categories.
  await page.locator(`button[title="${es.teamSearch.buttonTitle}"]`).click();
  const search = page.getByRole("dialog", { name: es.teamSearch.title, exact: true });
  await search.locator('[data-team-result="Router"]').waitFor(WAIT);
  await search.locator('input[name="team_search"]').fill("ROUTER");
  check((await search.locator("[data-team-result]").count()) === 1, "the search matches regardless of case");
  await search.locator('input[name="team_search"]').fill("nada-parecido");
  check((await search.textContent()).includes(es.teamSearch.noResults.replace("{{query}}", "nada-parecido")), "no result says so");
  await search.locator('input[name="team_search"]').fill("");
  await page.screenshot({ path: join(shotDir, "panel-team-search.png") });
  await search.locator('[data-team-result="Router"]').click();
  await team.locator('[data-team-entry="Router"]').waitFor(WAIT);
  check((await search.count()) === 0, "a result opens its category and closes the search");
  await team.getByRole("button", { name: es.common.close }).last().click();

  // The member: read-only entries, no invitations, a leave button.
  const member = await startHost(testhostPath, standins);
  const { page: memberPage, pageErrors: memberErrors } = await signedInPage(member.host, MEMBER, MASTER);
  await memberPage.locator(`button[title="${es.mainWindow.settings}"]`).click();
  const memberSettings = memberPage.getByRole("dialog", { name: es.settings.title, exact: true });
  await memberSettings.locator('[data-tab="equipo"]').click();
  await memberSettings.locator('[data-team-category="Oficina central"]').getByRole("button", { name: es.team.manage }).click();
  const memberTeam = memberPage.getByRole("dialog").and(memberPage.locator('[data-panel="team"]'));
  await memberTeam.locator('[data-team-entry="Router"]').waitFor(WAIT);
  check((await memberTeam.locator("[data-read-only]").count()) === 1 && (await memberTeam.locator("[data-action=add-team-entry]").count()) === 0
    && (await memberTeam.locator("[data-action=edit-team-entry]").count()) === 0, "the member sees the entries read-only");
  check((await memberTeam.locator("[data-action=rename]").count()) === 0 && (await memberTeam.locator("[data-action=leave-category]").count()) === 1,
    "the member cannot rename and may leave");
  await memberPage.screenshot({ path: join(shotDir, "panel-team-entries-member.png") });
  await memberTeam.locator('[data-tab="members"]').click();
  await memberTeam.locator(`[data-member="${OWNER}"]`).waitFor(WAIT);
  check((await memberTeam.locator('[data-form="team-invite"]').count()) === 0 && (await memberTeam.locator("select").count()) === 0,
    "the member has no invitation section and no role selectors");
  await memberPage.screenshot({ path: join(shotDir, "panel-team-members-member.png") });

  check(pageErrors.length === 0 && memberErrors.length === 0, "no script errors on the pages", [...pageErrors, ...memberErrors]);
}

await runBrowserTest(main, 420_000);
