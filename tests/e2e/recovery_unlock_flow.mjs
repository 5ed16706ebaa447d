// Browser test of unlocking with a recovery code against the testhost and the stand-ins, typed
// and clicked as a user would: a code typed while the unlock back-off blocks the vault shows the
// refusal and stays usable; once the block is over the same code opens the vault, the master
// password it held is shown on request and copied, and a new master password is set from there
// without typing the old one. The new password then unlocks and the recovered one no longer does.
// The recovery views and the dialog are photographed in Spanish and in English.
//
// Usage: node tests/e2e/recovery_unlock_flow.mjs <tolvarium-testhost> <tolvarium-standins>

import { mkdirSync, readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { check, runBrowserTest, settled, startStandins } from "./harness.mjs";
import { addAccount, signedInPage, startHost } from "./session.mjs";

const [testhostPath, standinsPath] = process.argv.slice(2);
const root = resolve(import.meta.dirname, "../..");
const shotDir = process.env.SCREENSHOT_DIR ?? join(root, "build/screenshots");
const es = JSON.parse(readFileSync(join(root, "ui/src/i18n/es.json"), "utf8"));
const en = JSON.parse(readFileSync(join(root, "ui/src/i18n/en.json"), "utf8"));
const WAIT = { timeout: 20_000 };
const EMAIL = "lucia@example.com";
const MASTER = "contraseña-maestra-1";
const NEW_MASTER = "otra-clave-para-lucia";
const WRONG = "no-es-la-mia";
// What the unlock back-off answers while it blocks, whatever the seconds left.
const BLOCKED = /^Demasiados intentos fallidos\. Espera \d+s antes de intentarlo de nuevo\.$/;

async function main() {
  mkdirSync(shotDir, { recursive: true });
  const standins = await startStandins(standinsPath);
  await addAccount(standins, EMAIL, MASTER);
  const { host, command } = await startHost(testhostPath, standins);
  const { page, pageErrors } = await signedInPage(host, EMAIL, MASTER);
  const codes = await command("recovery_generate", { masterPassword: MASTER });
  await command("recovery_confirm");
  const remaining = async () => (await command("recovery_status")).remaining;

  const lockFromTheWindow = async () => {
    await page.click('[data-action="lock"]');
    await page.waitForSelector('[data-screen="unlock"]', WAIT);
  };
  const unlockScreenError = async () => (await page.locator('[data-screen="unlock"] p.text-red').first().textContent().catch(() => null)) ?? "";
  const typeMasterPassword = async (password) => {
    await page.fill('input[autocomplete="current-password"]', password);
    await page.click(`button:has-text("${es.unlock.unlock}")`);
  };
  const recoveryView = page.locator('[data-view="recover-code"]');
  const openRecoveryView = async (t) => {
    await page.getByText(t.unlock.haveRecoveryCode).click();
    await recoveryView.waitFor(WAIT);
  };
  const typeCode = async (t, code) => {
    await recoveryView.locator('input[placeholder="XXXX-XXXX-XXXX-XXXX-XXXX-XXXX"]').fill(code);
    await recoveryView.getByRole("button", { name: t.unlock.recoveryCodeBtn }).click();
  };
  const recoveryError = () => recoveryView.locator("p.text-red").textContent();
  const dialog = page.getByRole("dialog").and(page.locator('[data-dialog="recovered-password"]'));

  // Five wrong master passwords in a row: the vault is blocked for 30 s (the third and the
  // fourth block it for 5 s, which the next try waits out).
  await lockFromTheWindow();
  for (let wrong = 1; wrong <= 5; wrong++) {
    await typeMasterPassword(WRONG);
    await settled(unlockScreenError, (text) => text === "Contraseña incorrecta");
    if (wrong === 3 || wrong === 4) await page.waitForTimeout(5_500);
  }
  await openRecoveryView(es);
  await typeCode(es, `  ${codes[0].toLowerCase()} `);
  await recoveryView.locator("p.text-red").waitFor(WAIT);
  const refusal = await recoveryError();
  check(BLOCKED.test(refusal), "a code typed while the back-off blocks shows the back-off's refusal", refusal);
  check((await remaining()) === 8, "the refused unlock used up no code", await remaining());
  check((await command("vault_is_locked")) === true, "the vault stays locked");
  await page.screenshot({ path: join(shotDir, "recovery-unlock-refused-es.png") });

  // Once the block is over, the same code opens the vault and the dialog shows its password.
  await page.waitForTimeout(30_500);
  await typeCode(es, codes[0]);
  await dialog.waitFor({ timeout: 60_000 });
  check((await page.locator('[data-screen="main"]').count()) === 1, "the code opened the main window");
  check((await remaining()) === 7, "the code that opened the vault is used up", await remaining());
  const shown = dialog.locator('[data-field="recovered-password"]');
  check((await shown.getAttribute("type")) === "password", "the recovered password is hidden until asked for");
  await page.screenshot({ path: join(shotDir, "recovered-password-es.png") });
  await dialog.getByRole("button", { name: es.common.show }).click();
  check((await shown.getAttribute("type")) === "text" && (await shown.inputValue()) === MASTER, "asked for, it shows the master password");
  await dialog.locator('[data-action="copy-recovered"]').click();
  await dialog.locator('[data-message="copied"]').waitFor(WAIT);
  check((await page.evaluate(() => navigator.clipboard.readText())) === MASTER, "the copy puts the master password on the clipboard");
  const copied = await dialog.locator('[data-message="copied"]').textContent();
  check(/\d+ s$/.test(copied), "the copy says when the clipboard is cleared", copied);
  await page.screenshot({ path: join(shotDir, "recovered-password-shown-es.png") });

  // A new master password, from the dialog, without typing the recovered one.
  const form = dialog.locator('[data-form="recovered-change"]');
  await form.locator('input[name="new_password"]').fill(NEW_MASTER);
  await form.locator('input[name="confirm_password"]').fill(`${NEW_MASTER}x`);
  check(await form.getByRole("button", { name: es.recovered.change }).isDisabled(), "a confirmation that differs keeps the change disabled");
  await form.locator('input[name="confirm_password"]').fill(NEW_MASTER);
  await form.getByRole("button", { name: es.recovered.change }).click();
  await dialog.locator('[data-message="changed"]').waitFor({ timeout: 60_000 });
  await page.screenshot({ path: join(shotDir, "recovered-password-changed-es.png") });
  await dialog.getByRole("button", { name: es.recovered.done }).click();
  await dialog.waitFor({ state: "detached", timeout: 5_000 });

  // The recovered password no longer opens the vault; the new one does.
  await lockFromTheWindow();
  await typeMasterPassword(MASTER);
  const refusedOld = await settled(unlockScreenError, (text) => text !== "");
  check(refusedOld === "Contraseña incorrecta", "the recovered password no longer unlocks", refusedOld);
  await typeMasterPassword(NEW_MASTER);
  const opened = await page.waitForSelector('[data-screen="main"]', { timeout: 60_000 }).then(() => true, () => false);
  check(opened, "the new master password unlocks");
  check((await dialog.count()) === 0, "an ordinary unlock shows no recovered password");

  // The same views in English, with codes made for the new password.
  const englishCodes = await command("recovery_generate", { masterPassword: NEW_MASTER });
  await command("recovery_confirm");
  await lockFromTheWindow();
  await page.evaluate(() => localStorage.setItem("tolvarium_lang", "en"));
  await page.reload({ waitUntil: "load" });
  await page.waitForSelector('[data-screen="unlock"]', WAIT);
  await openRecoveryView(en);
  await typeCode(en, "AAAA-AAAA-AAAA-AAAA-AAAA-AAAA");
  await recoveryView.locator("p.text-red").waitFor(WAIT);
  check((await recoveryError()) === en.native.wrongRecoveryCode, "a wrong code is refused in the recovery view, in English");
  await page.screenshot({ path: join(shotDir, "recovery-unlock-wrong-code-en.png") });
  await typeCode(en, englishCodes[5]);
  await dialog.waitFor({ timeout: 60_000 });
  check((await dialog.locator("h2").textContent()) === en.recovered.title, "the dialog speaks English");
  await dialog.getByRole("button", { name: en.common.show }).click();
  check((await dialog.locator('[data-field="recovered-password"]').inputValue()) === NEW_MASTER, "the English dialog shows the new password");
  await page.screenshot({ path: join(shotDir, "recovered-password-en.png") });
  await dialog.getByRole("button", { name: en.recovered.later }).click();
  await dialog.waitFor({ state: "detached", timeout: 5_000 });

  check(pageErrors.length === 0, "no script errors on the page", pageErrors);
}

await runBrowserTest(main, 420_000);
