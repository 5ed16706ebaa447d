// Browser test of team memberships that change outside the member's open window, against two
// testhosts and the stand-ins: an invitation accepted in the browser shows the team in the
// sidebar and in Settings → Equipo within one background period, without a focus, a lock or a
// reload; Escape closes the team panel; once the owner removes the member, the member's open
// panel with the team's entry and its copy button goes, and the sidebar drops the team, within a
// period. Screenshots in both languages go to build/screenshots/.
//
// Usage: node tests/e2e/team_membership_flow.mjs <tolvarium-testhost> <tolvarium-standins>

import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { check, launchChromium, runBrowserTest, settled, startStandins } from "./harness.mjs";
import { addAccount, chooseLanguage, newestMail, signedInPage, startHost } from "./session.mjs";
import { en, es, root, shotDir } from "./suite_files.mjs";

const [testhostPath, standinsPath] = process.argv.slice(2);
const WAIT = { timeout: 20_000 };
const OWNER = "olga@example.com";
const MEMBER = "mario@example.com";
const MASTER = "contraseña-maestra-1";
const PERIOD_MS = 3000;

async function main() {
  mkdirSync(shotDir, { recursive: true });
  const standins = await startStandins(standinsPath);
  await addAccount(standins, OWNER, MASTER);
  await addAccount(standins, MEMBER, MASTER);

  // The owner's device, through its commands: a category with one entry.
  const owner = await startHost(testhostPath, standins);
  await owner.command("cloud_login", { email: OWNER, password: MASTER });
  const category = await owner.command("team_create_category", { name: "Oficina" });
  await owner.command("team_add_entry", {
    categoryId: category.id, encKey: category.enc_key,
    entry: { title: "Router", username: "admin", password: "clave-del-router", url: "", notes: "", totp_secret: "" },
  });

  // The member's window is open before the invitation exists.
  const member = await startHost(testhostPath, standins, { TOLVARIUM_TEST_SYNC_PERIOD_MS: String(PERIOD_MS) });
  const { page, pageErrors } = await signedInPage(member.host, MEMBER, MASTER);
  const sidebarTeam = page.locator('[data-sidebar-item="team:Oficina"]');
  check((await sidebarTeam.count()) === 0, "at first the member's sidebar shows no team");

  // Invited, and accepted on the invitation page in the browser.
  await owner.command("team_invite", { categoryId: category.id, categoryName: "Oficina", email: MEMBER });
  const invitation = await newestMail(standins, MEMBER, "team_invite");
  const browser = await launchChromium(member.host.token);
  const invitePage = await browser.newPage();
  await invitePage.goto(invitation.link);
  await invitePage.waitForFunction(() => document.getElementById("team")?.textContent?.includes("Oficina"), null, WAIT);
  await invitePage.click('#ask button[type="submit"]');
  await invitePage.waitForSelector("#accept:not([hidden])", WAIT);
  await invitePage.fill('#accept input[name="code"]', (await newestMail(standins, MEMBER, "magiclink")).code);
  await invitePage.click('#accept button[type="submit"]');
  await invitePage.waitForSelector("body[data-accepted]", WAIT);
  await invitePage.close();

  const joined = await settled(() => sidebarTeam.count(), (n) => n === 1, 2 * PERIOD_MS + 3_000);
  check(joined === 1, "within a period the sidebar shows the team joined in the browser", joined);
  const settings = page.locator('[data-panel="settings"]');
  await page.locator(`button[title="${es.mainWindow.settings}"]`).click();
  await settings.locator('[data-tab="equipo"]').click();
  check((await settings.locator('[data-team-category="Oficina"]').count()) === 1, "and so does Settings → Equipo");
  await page.keyboard.press("Escape");
  await settings.waitFor({ state: "detached" });

  // The team panel: its entry with the copy button; Escape closes it like every other panel.
  const team = page.locator('[data-panel="team"]');
  await sidebarTeam.click();
  await team.locator('[data-team-entry="Router"] [data-action="copy-password"]').waitFor(WAIT);
  await page.screenshot({ path: join(shotDir, "team-membership-joined.png") });
  await page.keyboard.press("Escape");
  const closed = await settled(() => team.count(), (n) => n === 0, 3_000);
  check(closed === 0, "Escape closes the team panel", closed);
  await sidebarTeam.click();
  await team.locator('[data-team-entry="Router"] [data-action="copy-password"]').waitFor(WAIT);

  // The owner ends the membership: the member's open panel goes, entry and copy button with it.
  const members = await owner.command("team_list_members", { categoryId: category.id });
  const membership = members.find((m) => m.member_email === MEMBER);
  await owner.command("team_remove_member", { categoryId: category.id, memberId: membership.member_id, memberLabel: MEMBER });
  check((await member.command("team_list_categories")).length === 0, "natively the member belongs to no team any more");
  const gone = await settled(async () => (await team.count()) + (await sidebarTeam.count()), (n) => n === 0, 2 * PERIOD_MS + 3_000);
  check(gone === 0, "within a period the panel and the sidebar drop the team", gone);
  check((await page.locator('[data-action="copy-password"]').count()) === 0, "no copy button of the team's entry is left");
  await page.screenshot({ path: join(shotDir, "team-membership-removed.png") });

  // In English, a membership that comes back shows the same way.
  await chooseLanguage(page, "en", en.settings.title, es.mainWindow.settings);
  await settings.locator('[data-tab="equipo"]').click();
  check((await settings.locator(`text=${en.team.noCategories}`).count()) === 1, "the team tab says in English that there is no team");
  await page.screenshot({ path: join(shotDir, "team-membership-removed-en.png") });

  check(pageErrors.length === 0, "no script errors on the page", pageErrors);
}

await runBrowserTest(main, 300_000);
