// Browser test of the invitation page for an invitee whose account has a verified second factor:
// the mailed code alone joins no team (the backend refuses the session that has not passed the
// factor), so the page asks for the authenticator's code after it, and with it the invitee joins.
// The factor step is photographed to build/screenshots/.
//
// Usage: node tests/e2e/invitation_factor_flow.mjs <tolvarium-testhost> <tolvarium-standins>

import { mkdirSync } from "node:fs";
import { join, resolve } from "node:path";
import { check, launchChromium, runBrowserTest, startStandins } from "./harness.mjs";
import { accountSecret, addAccount, newestMail, startHost } from "./session.mjs";
import { totp } from "./totp.mjs";

const [testhostPath, standinsPath] = process.argv.slice(2);
const root = resolve(import.meta.dirname, "../..");
const shotDir = process.env.SCREENSHOT_DIR ?? join(root, "build/screenshots");
const WAIT = { timeout: 20_000 };
const OWNER = "olga@example.com";
const INVITEE = "ines@example.com";
const MASTER = "contraseña-maestra-1";

// The invitee turns the factor on, as from the program's security tab on another device.
async function verifiedFactor(standins, email) {
  const anon = (await standins.testRoute("GET", "info")).anon_key;
  const post = async (path, body, token) => {
    const headers = { "Content-Type": "application/json", apikey: anon };
    if (token) headers.Authorization = `Bearer ${token}`;
    const reply = await fetch(`${standins.base}${path}`, { method: "POST", headers, body: JSON.stringify(body) });
    return reply.json();
  };
  const grant = await post("/auth/v1/token?grant_type=password", { email, password: accountSecret(MASTER, email) });
  const factor = await post("/auth/v1/factors", { factor_type: "totp", friendly_name: "Móvil" }, grant.access_token);
  const challenge = await post(`/auth/v1/factors/${factor.id}/challenge`, {}, grant.access_token);
  await post(`/auth/v1/factors/${factor.id}/verify`, { challenge_id: challenge.id, code: totp(factor.totp.secret) }, grant.access_token);
  return factor.totp.secret;
}

async function main() {
  mkdirSync(shotDir, { recursive: true });
  const standins = await startStandins(standinsPath);
  await addAccount(standins, OWNER, MASTER);
  await addAccount(standins, INVITEE, MASTER);
  const secret = await verifiedFactor(standins, INVITEE);

  const owner = await startHost(testhostPath, standins);
  await owner.command("cloud_login", { email: OWNER, password: MASTER });
  const category = await owner.command("team_create_category", { name: "Oficina" });
  const categoryId = category.id ?? (await owner.command("team_list_categories"))[0].id;
  await owner.command("team_invite", { categoryId, categoryName: "Oficina", email: INVITEE });
  const invitation = await newestMail(standins, INVITEE, "team_invite");
  const members = async () =>
    (await standins.testRoute("GET", "tables/team_members")).filter((m) => m.team_category_id === categoryId).length;

  const browser = await launchChromium(owner.host.token);
  const page = await browser.newPage();
  await page.goto(invitation.link);
  await page.waitForFunction(() => document.getElementById("team")?.textContent?.includes("Oficina"), null, WAIT);
  await page.click('#ask button[type="submit"]');
  await page.waitForSelector("#accept:not([hidden])", WAIT);
  await page.fill('#accept input[name="code"]', (await newestMail(standins, INVITEE, "magiclink")).code);
  await page.click('#accept button[type="submit"]');
  await page.waitForSelector("#factor:not([hidden])", WAIT);
  check((await members()) === 1, "the mailed code alone joined nobody", await members());
  await page.screenshot({ path: join(shotDir, "page-team-invitation-factor.png") });
  await page.fill('#factor input[name="factor"]', totp(secret));
  await page.click('#factor button[type="submit"]');
  await page.waitForSelector("body[data-accepted]", WAIT);
  check((await members()) === 2, "with the factor the invitee joined", await members());
}

await runBrowserTest(main, 180_000);
