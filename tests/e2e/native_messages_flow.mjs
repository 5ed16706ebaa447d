// Browser test of the native side's messages in the English page, against the testhost and the
// stand-ins: a refused sign-in, a recovery without codes on the account (read as a wrong code)
// and on the device, and
// an automatic backup each read in English (and in Spanish, as the native side wrote them); the
// card form's placeholders come from the language files. Screenshots in both languages go to
// build/screenshots/.
//
// Usage: node tests/e2e/native_messages_flow.mjs <tolvarium-testhost> <tolvarium-standins>

import { mkdirSync, readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { check, launchChromium, runBrowserTest, settled, startStandins, tempDir } from "./harness.mjs";
import { addAccount, startHost } from "./session.mjs";

const [testhostPath, standinsPath] = process.argv.slice(2);
const root = resolve(import.meta.dirname, "../..");
const shotDir = process.env.SCREENSHOT_DIR ?? join(root, "build/screenshots");
const tables = { es: JSON.parse(readFileSync(join(root, "ui/src/i18n/es.json"), "utf8")), en: JSON.parse(readFileSync(join(root, "ui/src/i18n/en.json"), "utf8")) };
const WAIT = { timeout: 20_000 };
const EMAIL = "elena@example.com";
const MASTER = "contraseña-maestra-1";
const SOME_CODE = "AAAA-BBBB-CCCC-DDDD-EEEE-FFFF";

async function main() {
  mkdirSync(shotDir, { recursive: true });
  const standins = await startStandins(standinsPath);
  await addAccount(standins, EMAIL, MASTER);
  const { host, answerDialogs } = await startHost(testhostPath, standins);
  const context = await launchChromium(host.token);
  const pageErrors = [];

  for (const language of ["en", "es"]) {
    const words = tables[language];
    const page = await context.newPage();
    await page.setViewportSize({ width: 1280, height: 800 });
    page.on("pageerror", (err) => pageErrors.push(String(err)));
    await page.addInitScript((lang) => localStorage.setItem("tolvarium_lang", lang), language);
    await page.goto(`${host.origin}/?label=main&token=${encodeURIComponent(host.token)}`, { waitUntil: "load" });
    const shoot = (name) => page.screenshot({ path: join(shotDir, `native-messages-${name}-${language}.png`) });
    const redText = (scope) => settled(() => page.locator(`${scope} p.text-red`).first().textContent().catch(() => null), (t) => t !== null);
    if (language === "es") {
      // The account's vault is open on this device since the English round: start from sign-in.
      await page.waitForSelector('[data-screen="unlock"]', WAIT);
      await page.click('[data-link="other-account"]');
    }
    await page.waitForSelector('[data-form="login"]', WAIT);

    // A refused sign-in.
    await page.fill('[data-form="login"] input[type="email"]', EMAIL);
    await page.fill('[data-form="login"] input[autocomplete="current-password"]', "no-es-la-contraseña");
    await page.click('[data-form="login"] button[type="submit"]');
    const refused = await redText('[data-form="login"]');
    check(refused === words.native.wrongCredentials, `(${language}) a refused sign-in reads in the page's language`, refused);
    await shoot("wrong-password");

    // A recovery for an account without codes: answered as a wrong code, so that the answer tells
    // no address apart.
    await page.click('[data-link="recover"]');
    await page.fill('[data-form="recover"] input[type="email"]', EMAIL);
    await page.fill('[data-form="recover"] input.font-mono', SOME_CODE);
    await page.click('[data-form="recover"] button[type="submit"]');
    const noCodes = await redText('[data-form="recover"]');
    check(noCodes === words.native.wrongRecoveryCode, `(${language}) an account without codes reads as a wrong code, in the page's language`, noCodes);
    await page.click('[data-form="recover"] [data-link="back"], [data-form="recover"] button[type="button"]');

    // Signed in, then locked: a recovery code on a device without codes.
    await page.waitForSelector('[data-form="login"]', WAIT);
    await page.fill('[data-form="login"] input[type="email"]', EMAIL);
    await page.fill('[data-form="login"] input[autocomplete="current-password"]', MASTER);
    await page.click('[data-form="login"] button[type="submit"]');
    await page.waitForSelector('[data-screen="main"]', { timeout: 60_000 });
    const skip = page.locator("[data-tour-card] [data-action=skip]");
    await skip.waitFor({ timeout: 5_000 }).then(() => skip.click(), () => {});
    await page.locator('[data-action="lock"]').click();
    await page.click('[data-link="recovery-code"]');
    await page.fill('[data-view="recover-code"] input', SOME_CODE);
    await page.click('[data-view="recover-code"] button[type="submit"], [data-view="recover-code"] form button:not([type="button"])');
    const noLocal = await settled(() => page.locator('[data-view="recover-code"] [data-message="error"]').textContent().catch(() => null), (t) => t !== null);
    check(noLocal === words.native.noLocalRecoveryCodes, `(${language}) no recovery codes on this device, in the page's language`, noLocal);
    await shoot("no-local-codes");
    await page.click('[data-view="recover-code"] [data-link="back"]');
    await page.fill('[data-view="idle"] input[autocomplete="current-password"]', MASTER);
    await page.click('[data-view="idle"] button[type="submit"]');
    await page.waitForSelector('[data-screen="main"]', { timeout: 60_000 });

    // An automatic backup written now.
    const folder = tempDir("tolvarium-e2e-native-messages-");
    await page.locator(`button[title="${words.mainWindow.backupTitle}"]`).click();
    const backup = page.locator('[data-panel="backup"]');
    await backup.waitFor(WAIT);
    await answerDialogs(folder);
    await backup.getByRole("button", { name: words.backup.chooseDir }).click();
    await page.waitForFunction((dir) => document.querySelector('[data-panel="backup"] [data-dir]')?.textContent === dir, folder, WAIT);
    await backup.locator("[data-backup-now]").click();
    const saved = await settled(() => backup.locator('[data-message="ok"]').textContent().catch(() => null), (t) => t !== null);
    const savedPrefix = words.backup.savedTo.replace("{{path}}", "");
    check(saved?.startsWith(savedPrefix) && saved.includes(folder), `(${language}) the backup's confirmation reads in the page's language`, saved);
    await shoot("backup-saved");
    await page.keyboard.press("Escape");

    // The card form's placeholders.
    await page.locator('[data-tour="new-entry"]').click();
    await page.getByRole("tab", { name: new RegExp(words.entryDialog.types.card) }).click();
    const holder = await page.locator('input[name="username"]').getAttribute("placeholder");
    const expiry = await page.locator('input[name="card_expiry"]').getAttribute("placeholder");
    check(holder === words.entryDialog.card.holderPlaceholder && expiry === words.entryDialog.card.expiryPlaceholder,
      `(${language}) the card placeholders come from the language file`, [holder, expiry]);
    await shoot("card-form");
    await page.keyboard.press("Escape");
    await page.close();
  }
  check(tables.en.entryDialog.card.expiryPlaceholder !== "MM/AA" && tables.en.entryDialog.card.holderPlaceholder !== "JUAN GARCÍA",
    "the English placeholders are English");

  check(pageErrors.length === 0, "no script errors on the pages", pageErrors);
}

await runBrowserTest(main, 300_000);
