// Browser test of the settings panel against the testhost and the stand-ins: every tab, the
// master-password change (the old one refused afterwards, the new one unlocking, the recovery
// codes shown as gone), recovery codes generated and saved, a shortcut changed and a refused
// global one reverted and registered again, the extension token renewed, a refused screen
// protection shown, and the language switch. Typing and clicking only; the confirmations are
// answered through the testhost's recorded dialog answers. Screenshots go to build/screenshots/.
//
// Usage: node tests/e2e/settings_flow.mjs <tolvarium-testhost> <tolvarium-standins>
// Environment: TOLVARIUM_UI_DIR (ui/, for playwright-core), CHROMIUM (default /usr/bin/chromium),
// SCREENSHOT_DIR (default build/screenshots).

import { mkdirSync, readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { check, runBrowserTest, settled, startStandins } from "./harness.mjs";
import { addAccount, signedInPage, startHost } from "./session.mjs";

const [testhostPath, standinsPath] = process.argv.slice(2);
const root = resolve(import.meta.dirname, "../..");
const shotDir = process.env.SCREENSHOT_DIR ?? join(root, "build/screenshots");
const es = JSON.parse(readFileSync(join(root, "ui/src/i18n/es.json"), "utf8"));
const en = JSON.parse(readFileSync(join(root, "ui/src/i18n/en.json"), "utf8"));

const OVERALL_LIMIT_MS = 420_000;
const WAIT = { timeout: 20_000 };
const EMAIL = "sara@example.com";
const MASTER = "contraseña-maestra-1";
const NEW_MASTER = "otra-contraseña-maestra-2";

async function main() {
  mkdirSync(shotDir, { recursive: true });
  const standins = await startStandins(standinsPath);
  await addAccount(standins, EMAIL, MASTER);
  const { host, command, answerDialogs, recorded } = await startHost(testhostPath, standins);
  const { origin } = host;
  const { page, pageErrors } = await signedInPage(host, EMAIL, MASTER);

  const settings = page.getByRole("dialog").and(page.locator('[data-panel="settings"]'));
  const openSettings = async () => {
    await page.locator(`button[title="${es.mainWindow.settings}"]`).click();
    await settings.waitFor(WAIT);
  };
  const tab = async (id) => {
    await settings.locator(`[data-tab="${id}"]`).click();
    await settings.locator(`[data-tab-body="${id}"]`).waitFor(WAIT);
  };
  const shoot = (name) => page.screenshot({ path: join(shotDir, `settings-${name}.png`) });
  const text = async (selector) => (await settings.locator(selector).textContent()) ?? "";

  await openSettings();
  check((await text("[data-account-email]")) === EMAIL, "the account tab shows the account e-mail");
  await settings.locator('input[name="display_name"]').fill("  Sara  ");
  await settings.locator("[data-action=save-name]").click();
  await page.waitForFunction(() => document.querySelector("[data-shown-name]")?.textContent === "Sara", null, WAIT);
  check((await command("vault_get_setting", { key: "display_name" })) === "Sara", "the display name is saved trimmed");
  check(await settings.locator("[data-action=save-name]").isDisabled(), "saving is offered only for a changed name");
  await shoot("account");

  // --- Recovery codes, then a master-password change that drops them -------------------------
  await tab("seguridad");
  const badge = settings.locator("[data-recovery-badge]");
  check((await badge.getAttribute("data-recovery-badge")) === "inactive", "a new account has no recovery codes");
  await settings.locator('input[name="recovery_password"]').fill(MASTER);
  await settings.locator('[data-form="recovery"] button[type="submit"]').click();
  // Eight codes, each wrapping the master password under a slow key derivation: this takes a while.
  await settings.locator('[data-fresh-codes], [data-message="recovery"]').first().waitFor({ timeout: 180_000 });
  check((await settings.locator('[data-message="recovery"]').count()) === 0, "the codes are generated",
    await settings.locator('[data-message="recovery"]').textContent().catch(() => ""));
  const codes = await settings.locator("[data-code]").evaluateAll((items) => items.map((i) => i.getAttribute("data-code")));
  check(codes.length === 8 && (await badge.textContent()) === es.settings.security.recovery.remaining_other.replace("{{count}}", "8"),
    "eight codes are generated and the badge counts them", codes);
  check(await settings.locator("[data-action=recovery-close]").isDisabled(), "the fresh codes cannot be closed before the box is checked");
  const [download] = await Promise.all([page.waitForEvent("download"), settings.locator("[data-action=recovery-download]").click()]);
  const fileName = download.suggestedFilename();
  const fileText = readFileSync(await download.path(), "utf8");
  check(/^tolvarium-recovery-codes-\d{4}-\d{2}-\d{2}\.txt$/.test(fileName), "the recovery file is named by today's UTC date", fileName);
  check(fileText.includes(` 1. ${codes[0]}\n`) && fileText.includes(` 8. ${codes[7]}\n`) && fileText.endsWith("\n\n"),
    "the file lists the numbered codes and ends with an empty line", fileText);
  await shoot("security-recovery-codes");
  await settings.locator('input[name="recovery_saved"]').check();
  await settings.locator("[data-action=recovery-close]").click();
  await settings.locator('[data-form="recovery"]').waitFor(WAIT);
  check((await command("recovery_status")).remaining === 8, "the vault holds the eight codes");

  const pwForm = settings.locator('[data-form="change-password"]');
  await pwForm.locator('input[name="current_password"]').fill("no-es-la-clave");
  await pwForm.locator('input[name="new_password"]').fill(NEW_MASTER);
  await pwForm.locator('input[name="confirm_password"]').fill(`${NEW_MASTER}x`);
  await pwForm.locator('button[type="submit"]').click();
  check((await text('[data-message="password"]')) === es.settings.security.pwMismatch, "differing new passwords are refused before any command");
  await pwForm.locator('input[name="confirm_password"]').fill(NEW_MASTER);
  await pwForm.locator('button[type="submit"]').click();
  await page.waitForFunction(() => document.querySelector('[data-message="password"]')?.getAttribute("role") === "alert"
    && document.querySelector('[data-message="password"]')?.textContent !== "Las contraseñas nuevas no coinciden.", null, WAIT);
  check((await badge.getAttribute("data-recovery-badge")) === "active", "a refused change leaves the codes active");
  await pwForm.locator('input[name="current_password"]').fill(MASTER);
  await pwForm.locator('input[name="new_password"]').fill(NEW_MASTER);
  await pwForm.locator('input[name="confirm_password"]').fill(NEW_MASTER);
  await pwForm.locator('button[type="submit"]').click();
  await page.waitForFunction((ok) => document.querySelector('[data-message="password"]')?.textContent === ok, es.settings.security.pwChanged, { timeout: 120_000 });
  await page.waitForFunction(() => document.querySelector("[data-recovery-badge]")?.getAttribute("data-recovery-badge") === "inactive", null, WAIT);
  check((await command("recovery_status")).active === false, "the change dropped the recovery codes natively");
  check((await settings.locator('[data-message="recovery-stale"]').count()) === 1, "the section says the codes went with the old password");
  await shoot("security");

  // A refused screen protection is shown and stays off.
  await page.route(`${origin}/__ipc/main`, async (route) => {
    if (route.request().postDataJSON()?.cmd === "set_content_protection")
      return route.fulfill({ contentType: "application/json", body: JSON.stringify({ ok: false, error: "Este escritorio no puede ocultar ventanas de las capturas" }) });
    return route.continue();
  });
  await settings.locator("[data-action=screen-protection]").click();
  // The switch turns on at once and back off when the refusal arrives: wait for the whole outcome.
  const refusal = {
    notice: "Este escritorio no puede ocultar ventanas de las capturas",
    button: es.settings.security.screenDisabled,
    stored: "false",
  };
  const protection = await settled(() => page.evaluate(() => ({
    notice: document.querySelector('[data-panel="settings"] [data-message="screen-protection"]')?.textContent ?? null,
    button: document.querySelector('[data-panel="settings"] [data-action=screen-protection]')?.textContent ?? null,
    stored: localStorage.getItem("screen_protection"),
  })), (shown) => JSON.stringify(shown) === JSON.stringify(refusal));
  check(JSON.stringify(protection) === JSON.stringify(refusal), "a refused screen protection shows the refusal and stays off", protection);
  await page.unroute(`${origin}/__ipc/main`);

  // --- Shortcuts --------------------------------------------------------------------------
  await tab("atajos");
  const recorderButton = (key) => settings.locator(`[data-shortcut="${key}"] button[title="${es.settings.shortcuts.clickToChange}"]`);
  await recorderButton("search").click();
  await page.keyboard.press("Control+Alt+K");
  await page.waitForFunction(() => JSON.parse(localStorage.getItem("app_shortcuts") ?? "{}").search === "Ctrl+Alt+K", null, WAIT);
  check((await recorderButton("search").textContent()) === "Ctrl+Alt+K", "the search shortcut is recorded as Ctrl+Alt+K");
  await recorderButton("quickAccess").click();
  await page.keyboard.press("Control+Shift+Q");
  await page.waitForFunction(() => JSON.parse(localStorage.getItem("app_shortcuts") ?? "{}").quickAccess === "Ctrl+Shift+Q", null, WAIT);
  // Stored first, then registered natively.
  const registeredQ = await settled(() => recorded("shortcut.register"), (calls) => calls.at(-1)?.accelerator?.includes("Q"));
  check(registeredQ.at(-1)?.accelerator?.includes("Q"), "a new global shortcut is registered natively", registeredQ.at(-1));
  await shoot("shortcuts");
  const before = (await recorded("shortcut.register")).length;
  await answerDialogs(true);
  await recorderButton("quickAccess").click();
  await page.keyboard.press("Control+Shift+Pause");
  // The refusal is undone in steps: the old set back in storage, registered again, then told.
  await page.waitForFunction(() => JSON.parse(localStorage.getItem("app_shortcuts") ?? "{}").quickAccess === "Ctrl+Shift+Q", null, WAIT);
  check((await recorderButton("quickAccess").textContent()) === "Ctrl+Shift+Q", "a refused global shortcut shows the previous one again");
  const registeredBack = (calls) => calls.length >= before + 1 && calls.at(-1)?.accelerator?.includes("Q") && !calls.at(-1).accelerator.includes("Pause");
  const registered = await settled(() => recorded("shortcut.register"), registeredBack);
  check(registeredBack(registered), "the previous global shortcut is registered again", registered.slice(before));
  const told = (alerts) => alerts.some((a) => a.includes("No se pudo registrar el atajo"));
  const alerts = await settled(async () => (await recorded("dialog.message")).map((c) => JSON.stringify(c)), told);
  check(told(alerts), "the refusal is told", alerts.slice(-2));

  // --- Extension --------------------------------------------------------------------------
  await tab("extension");
  const tokenField = settings.locator('input[name="extension_token"]');
  await page.waitForFunction((loading) => document.querySelector('input[name="extension_token"]')?.value !== loading, es.common.loading, WAIT);
  const oldToken = await tokenField.inputValue();
  check(oldToken === (await command("get_extension_token")) && (await tokenField.getAttribute("type")) === "password", "the token is shown masked");
  await shoot("extension");
  await answerDialogs(true);
  await settings.locator("[data-action=reset-token]").click();
  await page.waitForFunction((old) => document.querySelector('input[name="extension_token"]')?.value !== old, oldToken, WAIT);
  const newToken = await tokenField.inputValue();
  check(newToken !== oldToken && newToken === (await command("get_extension_token")) && (await text('[data-message="extension"]')) === es.settings.extension.resetSuccess,
    "renewing the token shows the new one");

  // --- Team, Discord ----------------------------------------------------------------------
  await tab("equipo");
  await settings.locator('input[name="team_category"]').fill("   ");
  check(await settings.locator('[data-form="team-category"] button[type="submit"]').isDisabled(), "a blank category name cannot be sent");
  await settings.locator('input[name="team_category"]').fill("Familia");
  await settings.locator('[data-form="team-category"] button[type="submit"]').click();
  await settings.locator('[data-team-category="Familia"]').waitFor(WAIT);
  check((await command("team_list_categories")).some((c) => c.name === "Familia"), "the team category is created");
  await shoot("team");
  await tab("discord");
  await settings.locator("[data-discord]").waitFor(WAIT);
  await shoot("discord");

  // --- Language ---------------------------------------------------------------------------
  await tab("idioma");
  await shoot("language");
  await settings.locator('[data-language="en"] button').click();
  await page.waitForFunction((title) => document.querySelector('[data-panel="settings"] h2')?.textContent === title, en.settings.title, WAIT);
  check((await page.locator(`button[title="${en.mainWindow.settings}"]`).count()) === 1, "the main window is redrawn in English");
  await shoot("language-english");
  await settings.locator('[data-language="es"] button').click();
  await page.waitForFunction((title) => document.querySelector('[data-panel="settings"] h2')?.textContent === title, es.settings.title, WAIT);
  check((await page.evaluate(() => localStorage.getItem("tolvarium_lang"))) === "es", "and back in Spanish, remembered");

  // The new master password unlocks; the old one no longer does.
  await settings.locator(`button[title="${es.common.close}"]`).click();
  await page.locator('[data-action="lock"]').click();
  await page.waitForSelector('[data-screen="unlock"]', WAIT);
  const unlockWith = async (password) => {
    await page.fill('[data-view="idle"] input[autocomplete="current-password"]', password);
    await page.click('[data-view="idle"] button[type="submit"]');
  };
  await unlockWith(MASTER);
  await page.waitForSelector('[data-screen="unlock"] p.text-red', { timeout: 60_000 });
  check(true, "the old master password is refused");
  await unlockWith(NEW_MASTER);
  await page.waitForSelector('[data-screen="main"]', { timeout: 60_000 });
  check(true, "the new master password unlocks");

  check(pageErrors.length === 0, "no script errors on the page", pageErrors);
}

await runBrowserTest(main, OVERALL_LIMIT_MS);
