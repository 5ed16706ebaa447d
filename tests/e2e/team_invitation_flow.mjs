// Browser test of a team invitation from end to end, on the stand-ins that `make run` uses: the
// owner creates a category with an entry and invites an address from the team panel; the invitee
// opens the mailed link on the invitation page, signs in there with the code e-mailed to the
// account and accepts; then, signed in to the program on a second testhost, the invitee finds the
// category and its entry. Along the way: the owner is never offered "leave", only the owner is
// offered "delete" in the settings' team tab, and a page loads images only from where the
// program's image policy allows. Screenshots go to build/screenshots/.
//
// Usage: node tests/e2e/team_invitation_flow.mjs <tolvarium-testhost> <tolvarium-standins>

import { mkdirSync, readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { check, launchChromium, runBrowserTest, startStandins } from "./harness.mjs";
import { addAccount, signedInPage, startHost } from "./session.mjs";

const [testhostPath, standinsPath] = process.argv.slice(2);
const root = resolve(import.meta.dirname, "../..");
const shotDir = process.env.SCREENSHOT_DIR ?? join(root, "build/screenshots");
const es = JSON.parse(readFileSync(join(root, "ui/src/i18n/es.json"), "utf8"));
const WAIT = { timeout: 20_000 };
const OWNER = "olga@example.com";
const INVITEE = "ines@example.com";
const MASTER = "contraseña-maestra-1";

const newestMail = async (standins, email, kind) => {
  const mail = await standins.testRoute("GET", `mailbox?email=${encodeURIComponent(email)}`);
  return mail.filter((m) => m.kind === kind).at(-1);
};

async function openTeamFromSettings(page, name) {
  await page.locator(`button[title="${es.mainWindow.settings}"]`).click();
  const settings = page.getByRole("dialog", { name: es.settings.title, exact: true });
  await settings.locator('[data-tab="equipo"]').click();
  const row = settings.locator(`[data-team-category="${name}"]`);
  await row.waitFor(WAIT);
  return { settings, row };
}

async function main() {
  mkdirSync(shotDir, { recursive: true });
  const standins = await startStandins(standinsPath);
  await addAccount(standins, OWNER, MASTER);
  await addAccount(standins, INVITEE, MASTER);

  // The owner creates the category in the settings' team tab; its entry comes through the
  // program's command.
  const owner = await startHost(testhostPath, standins);
  const { page, pageErrors } = await signedInPage(owner.host, OWNER, MASTER);
  await page.locator(`button[title="${es.mainWindow.settings}"]`).click();
  const settings = page.getByRole("dialog", { name: es.settings.title, exact: true });
  await settings.locator('[data-tab="equipo"]').click();
  await settings.locator('input[name="team_category"]').fill("Oficina");
  await settings.locator('[data-form="team-category"] button[type="submit"]').click();
  const row = settings.locator('[data-team-category="Oficina"]');
  await row.waitFor(WAIT);
  const [category] = await owner.command("team_list_categories");
  await owner.command("team_add_entry", {
    categoryId: category.id, encKey: category.enc_key,
    entry: { title: "Router", username: "admin", password: "clave-del-router", url: "", notes: "", totp_secret: "" },
  });

  // Only the owner is offered to delete the category; opening it, a leave button must never
  // show, not even before the panel knows who is looking.
  await row.locator("[data-action=delete-category]").waitFor(WAIT);
  await page.evaluate(() => {
    window.__leaveSeen = false;
    new MutationObserver(() => {
      if (document.querySelector('[data-panel="team"] [data-action=leave-category]')) window.__leaveSeen = true;
    }).observe(document.body, { childList: true, subtree: true });
  });
  await row.getByRole("button", { name: es.team.manage }).click();
  const team = page.getByRole("dialog").and(page.locator('[data-panel="team"]'));
  await team.locator('[data-team-entry="Router"]').waitFor(WAIT);
  await team.locator("[data-action=delete-category]").waitFor(WAIT);
  check(!(await page.evaluate(() => window.__leaveSeen)), "the owner never sees the leave button");
  check((await settings.count()) === 0, "managing a category closes the settings");

  // The invitation, from the members tab.
  await team.locator('[data-tab="members"]').click();
  await team.locator('input[name="invite_email"]').fill(INVITEE);
  await team.locator('[data-form="team-invite"] button[type="submit"]').click();
  await team.locator(`[data-invitation="${INVITEE}"]`).waitFor(WAIT);
  const invitation = await newestMail(standins, INVITEE, "team_invite");
  check(invitation?.link?.startsWith(`${standins.base}/worker/invite?token=`), "the invitation is mailed with the page's link", invitation);

  // The invitee, on the invitation page of the mailed link.
  const browser = await launchChromium(owner.host.token);
  const invitePage = await browser.newPage();
  await invitePage.goto(invitation.link);
  await invitePage.waitForFunction(() => document.getElementById("team")?.textContent?.includes("Oficina"), null, WAIT);
  check((await invitePage.textContent("#address")).includes(INVITEE), "the page names the invited address");
  await invitePage.click('#ask button[type="submit"]');
  await invitePage.waitForSelector("#accept:not([hidden])", WAIT);
  const code = (await newestMail(standins, INVITEE, "magiclink"))?.code;
  check(/^\d{6}$/.test(code ?? ""), "a sign-in code is mailed to the account", code);
  await invitePage.fill('#accept input[name="code"]', "000000");
  await invitePage.click('#accept button[type="submit"]');
  await invitePage.waitForFunction(() => document.getElementById("status")?.textContent?.includes("no es válido"), null, WAIT);
  await invitePage.fill('#accept input[name="code"]', code);
  await invitePage.click('#accept button[type="submit"]');
  await invitePage.waitForSelector("body[data-accepted]", WAIT);
  check((await invitePage.textContent("#status")).includes("Oficina"), "the page confirms the team joined");
  await invitePage.screenshot({ path: join(shotDir, "page-team-invitation-accepted.png") });
  const again = await browser.newPage();
  await again.goto(invitation.link);
  await again.waitForFunction(() => document.getElementById("status")?.textContent !== "", null, WAIT);
  check((await again.textContent("#status")).includes("ya no se puede aceptar") && (await again.locator("#ask").isHidden()),
    "a used invitation cannot be accepted again");

  // The invitee, in the program: the category and its entry, read-only, and no delete offered.
  const invitee = await startHost(testhostPath, standins);
  const { page: inviteePage, pageErrors: inviteeErrors } = await signedInPage(invitee.host, INVITEE, MASTER);
  const { row: inviteeRow } = await openTeamFromSettings(inviteePage, "Oficina");
  await inviteePage.waitForTimeout(300);
  check((await inviteeRow.locator("[data-action=delete-category]").count()) === 0, "a member is not offered to delete the category");
  await inviteeRow.getByRole("button", { name: es.team.manage }).click();
  const inviteeTeam = inviteePage.getByRole("dialog").and(inviteePage.locator('[data-panel="team"]'));
  await inviteeTeam.locator('[data-team-entry="Router"]').waitFor(WAIT);
  check((await inviteeTeam.locator("[data-read-only]").count()) === 1, "the invitee reads the entries as a member");
  await inviteePage.screenshot({ path: join(shotDir, "panel-team-invitee-entries.png") });

  // The audit names the actor by e-mail and every row has a readable time.
  await inviteeTeam.locator('[data-tab="audit"]').click();
  await inviteeTeam.locator("[data-team-audit]").waitFor(WAIT);
  const audit = await inviteeTeam.locator("[data-audit-action]").evaluateAll((rows) => rows.map((r) => r.textContent));
  check(audit.some((text) => text.includes(INVITEE)) && audit.some((text) => text.includes(OWNER)), "the audit names actors by e-mail", audit);
  check(audit.every((text) => !text.includes("Invalid Date")), "every audit row shows a time", audit);
  await inviteePage.screenshot({ path: join(shotDir, "panel-team-invitee-audit.png") });

  // Images: the stand-ins' icon service and media address load; the same picture from another
  // origin does not.
  const loads = await inviteePage.evaluate(async (bases) => {
    const load = (src) => new Promise((done) => {
      const img = new Image();
      img.onload = () => done(true);
      img.onerror = () => done(false);
      img.src = src;
    });
    return Promise.all(bases.map(load));
  }, [`${standins.base}/favicons?domain=a.example&sz=16`, `${standins.base.replace("127.0.0.1", "localhost")}/favicons?domain=a.example&sz=16`]);
  check(loads[0] === true && loads[1] === false, "images load only from the allowed origins", loads);

  check(pageErrors.length === 0 && inviteeErrors.length === 0, "no script errors on the pages", [...pageErrors, ...inviteeErrors]);
}

await runBrowserTest(main, 330_000);
