// Browser test of a device that signed in before the account's second factor was turned on on
// another device, against two testhosts and the stand-ins: its passes are refused from then on,
// the main window and the Cloud & Sync panel ask for the authenticator's code where the person
// is; a wrong code is named as at the sign-in and changes nothing; the right one raises the
// device's session and the edit and the entry it made meanwhile reach the other device.
// Screenshots go to build/screenshots/.
//
// Usage: node tests/e2e/session_factor_flow.mjs <tolvarium-testhost> <tolvarium-standins>

import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { check, runBrowserTest, settled, startStandins } from "./harness.mjs";
import { addAccount, signedInPage, startHost } from "./session.mjs";
import { es, shotDir } from "./suite_files.mjs";
import { totp } from "./totp.mjs";

const EMAIL = "lucia@example.com";
const MASTER = "contraseña-maestra-1";
const PERIOD_MS = 3000;
const WAIT = { timeout: 20_000 };
const NEEDS_FACTOR = "Este dispositivo necesita tu segundo factor";

const entry = (title) => ({ title, username: `u-${title}`, password: `pw-${title}`, url: "", notes: "", category: "General" });

async function main() {
  mkdirSync(shotDir, { recursive: true });
  const standins = await startStandins(standinsPath());
  await addAccount(standins, EMAIL, MASTER);

  // The laptop signs in first, through its window, while the account has no factor.
  const laptop = await startHost(testhostPath(), standins, { TOLVARIUM_TEST_SYNC_PERIOD_MS: String(PERIOD_MS) });
  const { page, pageErrors } = await signedInPage(laptop.host, EMAIL, MASTER);
  const bankId = await laptop.command("add_entry", { entry: entry("Banco") });
  await laptop.command("trigger_sync");

  // The phone signs in and turns the factor on.
  const phone = await startHost(testhostPath(), standins);
  await phone.command("cloud_login", { email: EMAIL, password: MASTER });
  const enrolled = await phone.command("cloud_mfa_enroll", { factorType: "totp" });
  const secret = enrolled.totp.secret;
  const challenge = await phone.command("cloud_mfa_challenge", { factorId: enrolled.id });
  await phone.command("cloud_mfa_verify_enroll", { factorId: enrolled.id, challengeId: challenge, code: totp(secret) });

  // The laptop keeps working: its edit and its entry stay on it, and the window asks for the factor.
  await laptop.command("update_entry", { id: bankId, entry: { ...entry("Banco"), username: "editado-en-el-portátil" } });
  await laptop.command("add_entry", { entry: entry("Hecha en el portátil") });
  const status = await settled(() => laptop.command("get_sync_status"), (s) => s.error === NEEDS_FACTOR, 3 * PERIOD_MS + 5_000);
  check(status.error === NEEDS_FACTOR, "the laptop's pass is refused for the missing factor", status);
  const prompt = page.locator("[data-factor-prompt]");
  await prompt.waitFor(WAIT);
  check((await prompt.textContent()).includes(es.sessionFactor.title), "the main window asks for the factor", await prompt.textContent());
  await page.screenshot({ path: join(shotDir, "session-factor-prompt.png") });

  // In the Cloud & Sync panel: a wrong code first.
  await page.locator('button[data-action="account"]').click();
  const panel = page.getByRole("dialog", { name: es.cloud.title, exact: true });
  await panel.waitFor(WAIT);
  const form = panel.locator("[data-session-factor] [data-factor-form]");
  await form.waitFor(WAIT);
  const right = totp(secret);
  await form.locator("[data-factor-code]").fill(right === "000000" ? "111111" : "000000");
  await form.locator('[data-action="verify-factor"]').click();
  const refusal = form.locator("[data-factor-error]");
  await refusal.waitFor(WAIT);
  check((await refusal.textContent()) === es.native.wrongMfaCode, "a wrong code reads as at the sign-in", await refusal.textContent());
  check((await laptop.command("get_sync_status")).error === NEEDS_FACTOR, "a wrong code raises nothing");
  check((await standins.testRoute("GET", "tables/vault_entries")).length === 1, "nothing went up with a wrong code");
  await page.screenshot({ path: join(shotDir, "session-factor-wrong-code.png") });

  // The right code: the panel's status turns good and the factor's form goes.
  await form.locator("[data-factor-code]").fill(totp(secret));
  await form.locator('[data-action="verify-factor"]').click();
  const state = await settled(() => panel.locator("[data-sync-state]").getAttribute("data-sync-state"), (s) => s === "Ok", 15_000);
  check(state === "Ok", "the pass right after the code succeeds", state);
  await settled(() => panel.locator("[data-session-factor]").count(), (n) => n === 0, 10_000);
  check((await panel.locator("[data-session-factor]").count()) === 0, "the panel no longer asks for the factor");
  check((await page.locator("[data-factor-prompt]").count()) === 0, "the main window no longer asks for it");
  await page.screenshot({ path: join(shotDir, "session-factor-raised.png") });

  // The edit and the entry made meanwhile reach the other device.
  await phone.command("trigger_sync");
  const listed = await phone.command("get_entries");
  const titles = listed.map((e) => e.title);
  check(titles.includes("Hecha en el portátil"), "the laptop's entry reaches the phone", titles);
  check(listed.find((e) => e.title === "Banco")?.username === "editado-en-el-portátil", "the laptop's edit reaches the phone", listed);

  check(pageErrors.length === 0, "no page errors", pageErrors);
}

const testhostPath = () => process.argv[2];
const standinsPath = () => process.argv[3];

await runBrowserTest(main, 240_000);
