// Browser test of when the update prompt may come and what its keys do, in Chromium against the
// testhost over the stand-ins, whose feed offers a newer version. On a fresh device's first
// sign-in the prompt does not come over the welcome tour, nor over the entry dialog with a typed
// title, nor over an open panel, however long the person leaves them: it comes only once none
// is open and keyboard and pointer have been left alone. Once it is open it alone takes the keys:
// the arrows, the new-entry shortcut and Enter act on nothing beneath it, Enter on its focused
// "Más tarde" answers it; Escape is "Más tarde" and leaves the list's selection mode beneath as
// it was.
//
// Usage: node tests/e2e/update_prompt_turns_flow.mjs <tolvarium-testhost> <tolvarium-standins>

import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { check, runBrowserTest, startStandins } from "./harness.mjs";
import { addAccount, signedInPage, startHost } from "./session.mjs";
import { es, shotDir } from "./suite_files.mjs";

const [testhostPath, standinsPath] = process.argv.slice(2);
const WAIT = { timeout: 20_000 };
const EMAIL = "lucia@example.com";
const MASTER = "contraseña-maestra-1";
/** The check's delay after the page starts, the quiet time the prompt waits for, and a margin. */
const PROMPT_DUE_MS = 3000 + 4000 + 2000;

async function main() {
  mkdirSync(shotDir, { recursive: true });
  const standins = await startStandins(standinsPath, { TOLVARIUM_STANDINS_FEED_VERSION: "1.0.7" });
  await addAccount(standins, EMAIL, MASTER);
  const feed = await standins.testRoute("GET", "feed");
  const { host, command, answerDialogs } = await startHost(testhostPath, standins, {
    TOLVARIUM_UPDATE_URL: feed.manifest_url,
    TOLVARIUM_UPDATE_PUBKEY: feed.pubkey,
    TOLVARIUM_UPDATE_TOKEN: feed.token,
  });
  const { page, pageErrors } = await signedInPage(host, EMAIL, MASTER, { keepTour: true });
  const prompt = page.getByRole("dialog", { name: es.update.available });
  const promptShown = async () => (await prompt.count()) > 0;

  // The tour of the first sign-in, left open.
  await page.locator("[data-tour-card]").waitFor(WAIT);
  await page.waitForTimeout(PROMPT_DUE_MS);
  check(!(await promptShown()), "the prompt does not come over the welcome tour");
  await page.screenshot({ path: join(shotDir, "update-waits-for-tour-es.png") });
  if (await promptShown()) await prompt.locator('[data-action="later"]').click();
  await page.locator("[data-tour-card] [data-action=skip]").click();

  for (const title of ["Banco", "Correo", "Tienda"]) {
    await command("add_entry", { entry: { title, username: "lucia", password: `p-${title}`, url: "", notes: "", category: "General" } });
  }
  await command("trigger_sync");
  // Each case below starts a run of its own, with no "later" held from the one before.
  const freshRun = async () => {
    await page.evaluate(() => localStorage.removeItem("update_later_version"));
    await page.reload({ waitUntil: "load" });
    await page.locator('[data-view="idle"] input[autocomplete="current-password"]').fill(MASTER);
    await page.keyboard.press("Enter");
    await page.waitForSelector("[data-entry-item]", { timeout: 60_000 });
  };
  await freshRun();

  // The entry dialog with a typed title, left alone.
  await page.keyboard.press("Control+n");
  const entryDialog = page.locator('[data-dialog="entry"]');
  await entryDialog.waitFor(WAIT);
  await entryDialog.locator('input[name="title"]').pressSequentially("Trabajo a medias");
  await page.waitForTimeout(PROMPT_DUE_MS);
  check(!(await promptShown()), "the prompt does not come over the entry dialog with typed work");
  check((await entryDialog.locator('input[name="title"]').inputValue()) === "Trabajo a medias", "and the typed title is still there");
  await page.screenshot({ path: join(shotDir, "update-waits-for-entry-dialog-es.png") });
  if (await promptShown()) await prompt.locator('[data-action="later"]').click();
  await answerDialogs(true);
  await entryDialog.getByRole("button", { name: es.common.cancel }).click();
  await entryDialog.waitFor({ state: "detached", timeout: 20_000 });

  // An open panel, left alone.
  await freshRun();
  await page.click(`button[title="${es.mainWindow.generatorTitle}"]`);
  const panel = page.locator('[data-panel="generator"]');
  await panel.waitFor(WAIT);
  await page.waitForTimeout(PROMPT_DUE_MS);
  check(!(await promptShown()), "the prompt does not come over an open panel");
  if (await promptShown()) await prompt.locator('[data-action="later"]').click();
  await page.keyboard.press("Escape");
  await panel.waitFor({ state: "detached", timeout: 20_000 });

  // Nothing open: the list's cursor on the first entry, then the prompt once the keys rest.
  await freshRun();
  const detailTitle = () => page.locator("[data-detail-title]").first().textContent().catch(() => null);
  await page.keyboard.press("ArrowDown");
  const before = await detailTitle();
  const came = await prompt.waitFor({ timeout: PROMPT_DUE_MS + 5000 }).then(() => true, () => false);
  check(came, "with nothing open, the prompt comes once keyboard and pointer rest");
  await page.screenshot({ path: join(shotDir, "update-over-free-main-es.png") });
  if (came) {
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Control+n");
    await page.waitForTimeout(500);
    check((await detailTitle()) === before, "an arrow under the prompt does not move the list's cursor", { before, after: await detailTitle() });
    check((await entryDialog.count()) === 0, "the new-entry shortcut under the prompt opens nothing");
    await prompt.locator('[data-action="later"]').focus();
    await page.keyboard.press("Enter");
    await page.waitForTimeout(500);
    check(!(await promptShown()), "Enter on the focused \"Más tarde\" answers the prompt");
    check((await entryDialog.count()) === 0, "and opens nothing beneath it");
  }

  // Selection mode on, then Escape over the prompt.
  await freshRun();
  await page.click(`button[title="${es.mainWindow.multiSelect}"]`);
  await page.locator("[data-selection-bar]").waitFor(WAIT);
  const again = await prompt.waitFor({ timeout: PROMPT_DUE_MS + 5000 }).then(() => true, () => false);
  check(again, "the prompt comes over the list in selection mode");
  await page.keyboard.press("Escape");
  await page.waitForTimeout(500);
  check(!(await promptShown()), "Escape over the prompt is \"Más tarde\"");
  check((await page.locator("[data-selection-bar]").count()) === 1, "and the selection mode beneath stays on");
  await page.screenshot({ path: join(shotDir, "update-escape-keeps-selection-es.png") });

  check(pageErrors.length === 0, "no script errors on the page", pageErrors);
}

await runBrowserTest(main, 300_000);
