// Browser test of the ways back into an account, against the testhost and the stand-ins, typed and
// clicked as a user would. Fresh recovery codes shown in the security tab and not yet saved
// survive a lock: after the unlock the tab shows them again, and the earlier codes still count
// until the person confirms. Then "¿Olvidaste tu contraseña?" of an account with a second
// factor: before anything is asked of the backend the screen says that every
// entry of the account goes on every device, offers the recovery code and the other device, and
// sends the mailed code only once the confirmation word is typed. Nothing is requested, mailed
// or deleted until then. After the mailed code the screen asks for the authenticator's code and
// changes nothing without it; with it the reset completes, and the new master password signs in
// past the factor. The warning is photographed in Spanish and in English.
//
// Usage: node tests/e2e/forgot_password_flow.mjs <tolvarium-testhost> <tolvarium-standins>

import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { check, runBrowserTest, settled, startStandins } from "./harness.mjs";
import { addAccount, signedInPage, startHost } from "./session.mjs";
import { totp } from "./totp.mjs";
import { en, es, root, shotDir } from "./suite_files.mjs";

const [testhostPath, standinsPath] = process.argv.slice(2);
const WAIT = { timeout: 20_000 };
const EMAIL = "marta@example.com";
const MASTER = "contraseña-maestra-1";

async function main() {
  mkdirSync(shotDir, { recursive: true });
  const standins = await startStandins(standinsPath);
  await addAccount(standins, EMAIL, MASTER);
  const { host, command } = await startHost(testhostPath, standins);
  const { page, pageErrors } = await signedInPage(host, EMAIL, MASTER);
  for (const title of ["Banco", "Correo"]) {
    await command("add_entry", {
      entry: { title, username: "marta", password: `p4ss-${title}`, url: "", notes: "", category: "General" },
    });
  }
  await command("trigger_sync");

  // Fresh codes, then a lock before they were confirmed.
  const settings = page.locator('[data-panel="settings"]');
  const openSecurity = async () => {
    await page.locator(`button[title="${es.mainWindow.settings}"]`).click();
    await settings.waitFor(WAIT);
    await settings.locator('[data-tab="seguridad"]').click();
    await settings.locator('[data-tab-body="seguridad"]').waitFor(WAIT);
  };
  await openSecurity();
  await settings.locator('input[name="recovery_password"]').fill(MASTER);
  await settings.locator('[data-form="recovery"] button[type="submit"]').click();
  await settings.locator("[data-fresh-codes]").waitFor({ timeout: 180_000 });
  const shown = await settings.locator("[data-code]").evaluateAll((items) => items.map((i) => i.getAttribute("data-code")));
  check(shown.length === 8, "eight fresh codes are shown", shown);
  await page.keyboard.press("Escape");
  await page.click('[data-action="lock"]');
  await page.waitForSelector('[data-screen="unlock"]', WAIT);
  await page.fill('input[autocomplete="current-password"]', MASTER);
  await page.click(`button:has-text("${es.unlock.unlock}")`);
  await page.waitForSelector('[data-screen="main"]', { timeout: 60_000 });
  await openSecurity();
  await settings.locator("[data-fresh-codes]").waitFor(WAIT);
  const again = await settings.locator("[data-code]").evaluateAll((items) => items.map((i) => i.getAttribute("data-code")));
  check(JSON.stringify(again) === JSON.stringify(shown), "after the lock the same unsaved codes are shown again", again);
  check((await command("recovery_status")).remaining === 0, "unsaved codes do not count yet");
  await settings.locator("[data-fresh-codes]").scrollIntoViewIfNeeded();
  await page.screenshot({ path: join(shotDir, "recovery-codes-after-lock-es.png") });
  await settings.locator('input[name="recovery_saved"]').check();
  await settings.locator("[data-action=recovery-close]").click();
  await settings.locator('[data-form="recovery"]').waitFor(WAIT);
  check((await command("recovery_status")).remaining === 8, "once saved, the eight codes count");
  await page.keyboard.press("Escape");

  // The account turns on its second factor.
  const enrolled = await command("cloud_mfa_enroll", { factorType: "totp" });
  const secret = enrolled.totp.secret;
  const challenge = await command("cloud_mfa_challenge", { factorId: enrolled.id });
  await command("cloud_mfa_verify_enroll", { factorId: enrolled.id, challengeId: challenge, code: totp(secret) });

  const syncedRows = async () => (await standins.testRoute("GET", "tables/vault_entries")).length;
  check((await syncedRows()) === 2, "both entries are synchronised", await syncedRows());
  await standins.testRoute("DELETE", "requests");
  const resetRequests = async () =>
    (await standins.testRoute("GET", "requests")).filter((r) =>
      ["/auth/v1/otp", "/auth/v1/recover", "/auth/v1/verify"].some((path) => r.path.startsWith(path)),
    ).length;

  const sent = page.locator('[data-view="sent"]');
  const sendButton = (t) => sent.getByRole("button", { name: t.unlock.sendCode });
  const word = sent.locator('[data-field="reset-confirm-word"]');

  for (const [lang, t] of [["es", es], ["en", en]]) {
    await page.evaluate((l) => localStorage.setItem("tolvarium_lang", l), lang);
    await page.reload({ waitUntil: "load" });
    await page.waitForSelector('[data-screen="unlock"], [data-screen="main"]', WAIT);
    if ((await page.locator('[data-screen="unlock"]').count()) === 0) {
      await page.click('[data-action="lock"]');
    }
    await page.waitForSelector('[data-screen="unlock"]', WAIT);
    await page.click('[data-link="forgot"]');
    await sent.waitFor(WAIT);
    const text = await sent.innerText();
    check(text.includes(t.forgotReset.loss), `${lang}: the loss is named before anything is sent`, text);
    check(text.includes(t.forgotReset.otherDevice), `${lang}: the unlocked other device is offered`);
    check((await sent.locator('[data-link="reset-use-code"]').count()) === 1, `${lang}: the recovery code is offered`);
    check(await sendButton(t).isDisabled(), `${lang}: nothing can be sent before the word is typed`);
    await word.fill("no");
    check(await sendButton(t).isDisabled(), `${lang}: a wrong word sends nothing`);
    await page.screenshot({ path: join(shotDir, `forgot-password-warning-${lang}.png`) });
    // Offered the recovery code instead: its view, and back.
    await sent.locator('[data-link="reset-use-code"]').click();
    await page.waitForSelector('[data-view="recover-code"]', WAIT);
    await page.click('[data-link="back"]');
  }
  check((await resetRequests()) === 0, "no reset request was made while the warning stood", await resetRequests());
  check(((await standins.testRoute("GET", `mailbox?email=${encodeURIComponent(EMAIL)}`)) ?? []).length === 0, "no code was mailed");
  check((await syncedRows()) === 2, "no entry was deleted", await syncedRows());

  // Typed (in any case): the code is sent, and only then.
  await page.click('[data-link="forgot"]');
  await sent.waitFor(WAIT);
  await word.fill(en.forgotReset.confirmWord.toLowerCase());
  check(!(await sendButton(en).isDisabled()), "the typed word lets the code be sent");
  await sendButton(en).click();
  await page.waitForSelector('[data-view="verify"]', WAIT);
  check((await resetRequests()) === 1, "one code request once confirmed", await resetRequests());
  const asked = (await standins.testRoute("GET", "requests")).filter((r) => r.path.startsWith("/auth/v1/recover"));
  check(asked.length === 1 && JSON.parse(asked[0].body).email === EMAIL, "the code is asked for as a reset", asked);
  check((await syncedRows()) === 2, "asking for the code deletes nothing", await syncedRows());

  // Asked for again within the minute: the service mails nothing, and the screen says so.
  await page.click('[data-view="verify"] [data-link="back"]');
  await page.click('[data-link="forgot"]');
  await sent.waitFor(WAIT);
  await word.fill(en.forgotReset.confirmWord);
  await sendButton(en).click();
  const refusal = await settled(async () => await sent.innerText(), (text) => text.includes(en.native.tooManyRequests));
  check(refusal.includes(en.native.tooManyRequests), "a second code within the minute is refused on screen", refusal);
  check((await standins.testRoute("GET", `mailbox?email=${encodeURIComponent(EMAIL)}`)).length === 1, "no second code went");
  await settled(async () => await sendButton(en).isEnabled(), (enabled) => enabled);
  await page.screenshot({ path: join(shotDir, "forgot-password-too-soon-en.png"), animations: "disabled" });
  // The stand-ins forget the first code's minute, so the flow goes on with a second one.
  await standins.testRoute("DELETE", "mail-sends");
  await sendButton(en).click();
  await page.waitForSelector('[data-view="verify"]', WAIT);

  // The mailed code and a new password: the account has a factor, so its code is asked first.
  const verifyView = page.locator('[data-view="verify"]');
  const mail = await standins.testRoute("GET", `mailbox?email=${encodeURIComponent(EMAIL)}`);
  const NEW_MASTER = "clave-nueva-de-marta-1";
  await verifyView.locator('input[autocomplete="one-time-code"]').first().fill(mail[mail.length - 1].code);
  await verifyView.locator('input[autocomplete="new-password"]').nth(0).fill(NEW_MASTER);
  await verifyView.locator('input[autocomplete="new-password"]').nth(1).fill(NEW_MASTER);
  await verifyView.getByRole("button", { name: en.unlock.resetPassword }).click();
  const factorField = verifyView.locator('[data-field="reset-factor-code"]');
  await factorField.waitFor(WAIT);
  check((await syncedRows()) === 2, "without the factor nothing is deleted", await syncedRows());
  await page.screenshot({ path: join(shotDir, "forgot-password-factor-en.png") });
  await factorField.fill(totp(secret));
  await verifyView.getByRole("button", { name: en.unlock.resetPassword }).click();
  await page.waitForSelector('[data-form="login"]', { timeout: 60_000 });
  check((await syncedRows()) === 0, "with the factor the reset discards the entries", await syncedRows());

  // The new master password signs in, past the factor.
  await page.fill('[data-form="login"] input[type="email"]', EMAIL);
  await page.fill('[data-form="login"] input[autocomplete="current-password"]', NEW_MASTER);
  await page.click('[data-form="login"] button[type="submit"]');
  await page.waitForSelector('[data-screen="mfa-login"]', { timeout: 60_000 });
  await page.fill('[data-screen="mfa-login"] input', totp(secret));
  await page.keyboard.press("Enter");
  await page.waitForSelector('[data-screen="main"]', { timeout: 60_000 });

  check(pageErrors.length === 0, "no script errors on the page", pageErrors);
}

await runBrowserTest(main, 420_000);
