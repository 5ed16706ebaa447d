// Browser test of the security tab's recovery codes against the testhost and the stand-ins, typed
// and clicked as a user would: new codes saved while the account refuses to store them are not
// counted and stay on screen with the refusal, the earlier sheet still working; saved again once
// the account answers, they count eight; a code spent on another device shows here as seven after
// the next pass, without reopening the tab. Screenshots go to build/screenshots/.
//
// Usage: node tests/e2e/recovery_codes_flow.mjs <tolvarium-testhost> <tolvarium-standins>

import { mkdirSync, readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { check, runBrowserTest, startStandins } from "./harness.mjs";
import { addAccount, signedInPage, startHost } from "./session.mjs";

const [testhostPath, standinsPath] = process.argv.slice(2);
const root = resolve(import.meta.dirname, "../..");
const shotDir = process.env.SCREENSHOT_DIR ?? join(root, "build/screenshots");
const es = JSON.parse(readFileSync(join(root, "ui/src/i18n/es.json"), "utf8"));
const WAIT = { timeout: 20_000 };
const EMAIL = "tomas@example.com";
const MASTER = "contraseña-maestra-1";
const NEW_MASTER = "otra-contraseña-maestra-2";
const remaining = (n) => es.settings.security.recovery.remaining_other.replace("{{count}}", String(n));

async function main() {
  mkdirSync(shotDir, { recursive: true });
  const standins = await startStandins(standinsPath);
  await addAccount(standins, EMAIL, MASTER);
  const { host, command, answerDialogs } = await startHost(testhostPath, standins);
  const { page, pageErrors } = await signedInPage(host, EMAIL, MASTER);
  const other = await startHost(testhostPath, standins);

  // A first sheet, made and saved through the commands.
  const firstSheet = await command("recovery_generate", { masterPassword: MASTER });
  await command("recovery_confirm");

  const settings = page.getByRole("dialog").and(page.locator('[data-panel="settings"]'));
  await page.locator(`button[title="${es.mainWindow.settings}"]`).click();
  await settings.waitFor(WAIT);
  await settings.locator('[data-tab="seguridad"]').click();
  await settings.locator('[data-tab-body="seguridad"]').waitFor(WAIT);
  const badge = settings.locator("[data-recovery-badge]");
  await page.waitForFunction((text) => document.querySelector("[data-recovery-badge]")?.textContent === text, remaining(8), WAIT);

  // A new sheet, saved while the account answers 503.
  await standins.testRoute("POST", "faults", {
    method: "POST", path: "/rest/v1/rpc/store_recovery_codes", status: 503, body: '{"message":"upstream unavailable"}',
  });
  await answerDialogs(true);  // yes, replace the codes
  await settings.locator('input[name="recovery_password"]').fill(MASTER);
  await settings.locator('[data-form="recovery"] button[type="submit"]').click();
  await settings.locator("[data-fresh-codes]").waitFor({ timeout: 180_000 });
  const newSheet = await settings.locator("[data-code]").evaluateAll((items) => items.map((i) => i.getAttribute("data-code")));
  await settings.locator('input[name="recovery_saved"]').check();
  await settings.locator("[data-action=recovery-close]").click();
  const refusal = settings.locator('[data-message="recovery"]');
  await refusal.waitFor(WAIT);
  check((await refusal.textContent()).startsWith("No se pudieron guardar los códigos nuevos en la cuenta: los anteriores siguen funcionando."),
    "the refusal is shown, not a saved sheet", await refusal.textContent());
  check((await settings.locator("[data-fresh-codes]").count()) === 1, "the new codes stay on screen to be saved again");
  check((await badge.textContent()) === remaining(8), "the badge still counts the earlier sheet");
  await page.screenshot({ path: join(shotDir, "recovery-confirm-refused-es.png") });
  const stillGood = await other.host.ipc("recovery_unlock_remote", { email: EMAIL, code: firstSheet[0] });
  check(stillGood.ok && stillGood.value === MASTER, "the earlier sheet still recovers the password", stillGood);
  const notYet = await other.host.ipc("recovery_unlock_remote", { email: EMAIL, code: newSheet[0] });
  check(!notYet.ok && notYet.error === "Código de recuperación incorrecto", "the new sheet works nowhere yet", notYet);

  // The account answers again: saved now.
  await standins.testRoute("DELETE", "faults");
  await settings.locator("[data-action=recovery-close]").click();
  await settings.locator('[data-form="recovery"]').waitFor(WAIT);
  check((await badge.textContent()) === remaining(8), "the saved sheet counts eight");

  // Another device spends a code; the next pass here counts seven, with the tab still open.
  const spent = await other.host.ipc("recovery_unlock_remote", { email: EMAIL, code: newSheet[2] });
  check(spent.ok, "another device recovers with a new code", spent);
  await command("trigger_sync");
  const followed = await page
    .waitForFunction((text) => document.querySelector("[data-recovery-badge]")?.textContent === text, remaining(7), WAIT)
    .then(() => true, () => false);
  check(followed, "the count follows the other device's spend", [await badge.textContent(), await command("recovery_status")]);
  await page.screenshot({ path: join(shotDir, "recovery-count-followed-es.png") });

  // A master-password change whose revocation of the codes the account refuses: the change is
  // made, and both its answer and the section say the old codes are not yet revoked, until a pass
  // gets the revocation through.
  await standins.testRoute("POST", "faults", {
    method: "POST", path: "/rest/v1/rpc/store_recovery_codes", status: 503, body: '{"message":"upstream unavailable"}',
  });
  const pwForm = settings.locator('[data-form="change-password"]');
  await pwForm.locator('input[name="current_password"]').fill(MASTER);
  await pwForm.locator('input[name="new_password"]').fill(NEW_MASTER);
  await pwForm.locator('input[name="confirm_password"]').fill(NEW_MASTER);
  await pwForm.locator('button[type="submit"]').click();
  const owed = settings.locator('[data-message="recovery-retirement-owed"]');
  await owed.waitFor({ timeout: 60_000 });
  const answer = (await pwForm.locator('[data-message="password"]').textContent()) ?? "";
  check(answer.startsWith("La contraseña maestra se cambió, pero los códigos de recuperación anteriores no se pudieron anular"),
    "the change's answer says the codes were not revoked", answer);
  check((await owed.textContent()) === es.settings.security.recovery.retirementOwed, "the section says so too");
  await owed.scrollIntoViewIfNeeded();
  check((await settings.locator('[data-message="recovery-stale"]').count()) === 0, "no word of revoked codes while they are not");
  await page.screenshot({ path: join(shotDir, "recovery-retirement-owed-es.png") });
  await standins.testRoute("DELETE", "faults");
  await command("trigger_sync");
  const revoked = await owed.waitFor({ state: "detached", ...WAIT }).then(() => true, () => false);
  check(revoked, "the next pass revokes them and the section stops saying so");
  const old = await other.host.ipc("recovery_unlock_remote", { email: EMAIL, code: newSheet[5] });
  check(!old.ok && old.error.includes("ya no sirve"), "a code of the old password no longer recovers it", old);
  check(pageErrors.length === 0, "no script errors on the page", pageErrors);
}

await runBrowserTest(main, 300_000);
