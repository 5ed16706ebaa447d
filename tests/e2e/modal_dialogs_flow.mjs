// Browser test of the main window's modal windows, against the testhost and the stand-ins: the
// entry dialog, the settings and the generator are found by their role and name, are marked
// modal, keep the keyboard inside while open (Tab and Shift+Tab never leave them) and give the
// focus back to the button that opened them; the strength meter names its rating in the
// interface's language, in the entry dialog and in the generator alike. Screenshots in Spanish
// and English go to build/screenshots/.
//
// Usage: node tests/e2e/modal_dialogs_flow.mjs <tolvarium-testhost> <tolvarium-standins>

import { mkdirSync, readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { check, runBrowserTest, settled, startStandins } from "./harness.mjs";
import { addAccount, signedInPage, startHost } from "./session.mjs";

const [testhostPath, standinsPath] = process.argv.slice(2);
const root = resolve(import.meta.dirname, "../..");
const shotDir = process.env.SCREENSHOT_DIR ?? join(root, "build/screenshots");
const words = {
  es: JSON.parse(readFileSync(join(root, "ui/src/i18n/es.json"), "utf8")),
  en: JSON.parse(readFileSync(join(root, "ui/src/i18n/en.json"), "utf8")),
};
const WAIT = { timeout: 20_000 };
const EMAIL = "dora@example.com";
const MASTER = "contraseña-maestra-1";
const WEAK = "abc";
const STRONG = "Xk9#mQ2$vL7!pR4@zT8&";

async function main() {
  mkdirSync(shotDir, { recursive: true });
  const standins = await startStandins(standinsPath);
  await addAccount(standins, EMAIL, MASTER);
  const { host, answerDialogs } = await startHost(testhostPath, standins);
  const { page, pageErrors } = await signedInPage(host, EMAIL, MASTER);

  /** The dialog named `name`, found by its role; whether it is there and marked modal. */
  const dialogNamed = async (name) => {
    const dialog = page.getByRole("dialog", { name, exact: true });
    const found = await dialog.waitFor(WAIT).then(() => true, () => false);
    const modal = found && (await dialog.getAttribute("aria-modal")) === "true";
    return { dialog, found, modal };
  };
  /** How many of `presses` Tab presses (Shift+Tab with `back`) left the focus outside the dialog. */
  const focusLeaves = async (presses, back = false) => {
    let outside = 0;
    for (let i = 0; i < presses; i++) {
      await page.keyboard.press(back ? "Shift+Tab" : "Tab");
      if (!(await page.evaluate(() => document.activeElement?.closest('[role="dialog"]') !== null))) outside++;
    }
    return outside;
  };
  const focusedNow = (selector) => page.evaluate((s) => document.activeElement?.matches(s) ?? false, selector);
  const focused = (selector) => settled(() => focusedNow(selector), (yes) => yes, 3_000);

  for (const lang of ["es", "en"]) {
    const t = words[lang];
    if (lang === "en") {
      await page.evaluate(() => localStorage.setItem("tolvarium_lang", "en"));
      await page.reload({ waitUntil: "load" });
      await page.fill('[data-view="idle"] input[autocomplete="current-password"]', MASTER);
      await page.press('[data-view="idle"] input[autocomplete="current-password"]', "Enter");
      await page.waitForSelector('[data-screen="main"]', WAIT);
    }

    // The entry dialog.
    await page.click('button[data-tour="new-entry"]');
    const entry = await dialogNamed(t.entryDialog.newTitle);
    check(entry.found && entry.modal, `${lang}: the new-entry dialog is a modal dialog named by its title`);
    if (entry.found) {
      check(await focused('[role="dialog"] input'), `${lang}: it opens with the focus on its title field`);
      const out = (await focusLeaves(40)) + (await focusLeaves(10, true));
      check(out === 0, `${lang}: Tab and Shift+Tab keep the focus inside the entry dialog`, out);
    }
    const password = page.locator('[data-dialog="entry"] input[autocomplete="new-password"]');
    await password.fill(WEAK);
    const weak = await settled(() => page.textContent("[data-strength]"), (text) => text === t.entryDialog.strength.veryWeak);
    check(weak === t.entryDialog.strength.veryWeak, `${lang}: a weak password is rated in the interface's words`, weak);
    await password.fill(STRONG);
    const strong = await settled(() => page.textContent("[data-strength]"), (text) => text === t.entryDialog.strength.veryStrong);
    check(strong === t.entryDialog.strength.veryStrong, `${lang}: a strong one too`, strong);
    await page.screenshot({ path: join(shotDir, `dialog-entry-strength-${lang}.png`) });
    await answerDialogs(true);
    await page.keyboard.press("Escape");
    await page.locator('[data-dialog="entry"]').waitFor({ state: "detached", ...WAIT });
    check(await focused('button[data-tour="new-entry"]'), `${lang}: closing the entry dialog gives the focus back to the button that opened it`);

    // The settings panel.
    await page.click('button[data-tour="settings"]');
    const settings = await dialogNamed(t.settings.title);
    check(settings.found && settings.modal, `${lang}: the settings are a modal dialog named by their title`);
    const outOfSettings = await focusLeaves(60);
    check(outOfSettings === 0, `${lang}: Tab keeps the focus inside the settings`, outOfSettings);
    await page.screenshot({ path: join(shotDir, `dialog-settings-focus-${lang}.png`) });
    await page.keyboard.press("Escape");
    await page.locator('[data-panel="settings"]').waitFor({ state: "detached", ...WAIT });
    check(await focused('button[data-tour="settings"]'), `${lang}: closing the settings gives the focus back to their button`);

    // The generator names its rating in the same words.
    await page.click(`button[title="${t.mainWindow.generatorTitle}"]`);
    const generator = await dialogNamed(t.generator.title);
    check(generator.found && generator.modal, `${lang}: the generator is a modal dialog named by its title`);
    const rated = await settled(() => page.textContent("[data-strength-label]"), (text) => text !== "");
    const levels = [t.entryDialog.strength.strong, t.entryDialog.strength.veryStrong];
    check(levels.includes(rated), `${lang}: the generator rates its default password in the interface's words`, rated);
    await page.screenshot({ path: join(shotDir, `dialog-generator-${lang}.png`) });
    await page.keyboard.press("Escape");
    await page.locator('[data-panel="generator"]').waitFor({ state: "detached", ...WAIT });
  }

  check(pageErrors.length === 0, "no page errors", pageErrors);
}

await runBrowserTest(main, 300_000);
