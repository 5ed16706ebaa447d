// Browser test of the entry list's selection mode, its empty state and the team panel's copy,
// against the testhost and the stand-ins: the split view of an empty vault says so in one line
// while the grid explains and offers a start; a team entry's password copied from the team
// panel is cleared after the chosen seconds like every copied secret; in selection mode only the
// ticked rows are tinted (the detail's row loses its highlight), the move picker names team
// categories with their sign and its button reads as a word. Screenshots in Spanish and English
// go to build/screenshots/.
//
// Usage: node tests/e2e/selection_team_copy_flow.mjs <tolvarium-testhost> <tolvarium-standins>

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
const EMAIL = "tomas@example.com";
const MASTER = "contraseña-maestra-1";

async function main() {
  mkdirSync(shotDir, { recursive: true });
  const standins = await startStandins(standinsPath);
  await addAccount(standins, EMAIL, MASTER);
  const { host, command, recorded } = await startHost(testhostPath, standins);
  const { page, pageErrors } = await signedInPage(host, EMAIL, MASTER);
  const es = words.es;
  const unlockAgain = async () => {
    await page.fill('[data-view="idle"] input[autocomplete="current-password"]', MASTER);
    await page.press('[data-view="idle"] input[autocomplete="current-password"]', "Enter");
    await page.waitForSelector('[data-screen="main"]', WAIT);
  };

  // An empty vault: one line in the split view; the explanation and the two ways in elsewhere.
  const empty = page.locator("[data-empty]");
  await empty.waitFor(WAIT);
  const splitText = await empty.innerText();
  check(splitText.includes(es.mainWindow.empty.noEntries) && !splitText.includes(es.mainWindow.empty.noEntriesDesc)
    && (await empty.locator("button").count()) === 0, "the split view of an empty vault shows its short text alone", splitText);
  await page.screenshot({ path: join(shotDir, "list-empty-split-es.png") });
  await page.click('[data-view="grid"]');
  const gridText = await empty.innerText();
  check(gridText.includes(es.mainWindow.empty.noEntriesDesc) && gridText.includes(es.mainWindow.empty.addCta) && gridText.includes(es.mainWindow.empty.importCta),
    "the grid view explains and offers to add or import", gridText);
  await page.screenshot({ path: join(shotDir, "list-empty-grid-es.png") });
  await page.evaluate(() => localStorage.setItem("tolvarium_lang", "en"));
  await page.reload({ waitUntil: "load" });
  await unlockAgain();
  await empty.waitFor(WAIT);
  const englishSplit = await empty.innerText();
  check(englishSplit.includes(words.en.mainWindow.empty.noEntries) && !englishSplit.includes(words.en.mainWindow.empty.noEntriesDesc),
    "and in English too", englishSplit);
  await page.screenshot({ path: join(shotDir, "list-empty-split-en.png") });
  await page.evaluate(() => localStorage.setItem("tolvarium_lang", "es"));
  await page.reload({ waitUntil: "load" });
  await unlockAgain();

  // A team category with an entry, and three entries of the vault's own.
  const team = await command("team_create_category", { name: "Oficina" });
  await command("team_add_entry", {
    categoryId: team.id, encKey: team.enc_key,
    entry: { title: "Router", username: "admin", password: "router-secreto", url: "", notes: "", totp_secret: "" },
  });
  for (const title of ["Banco", "Correo", "Nube"]) {
    await command("add_entry", { entry: { title, username: `u-${title}`, password: `pw-${title}`, url: "", notes: "", category: "General" } });
  }
  await page.evaluate(() => localStorage.setItem("clipboard_clear_sec", "2"));
  await page.click('[data-action="lock"]');
  await unlockAgain();
  await page.locator("[data-entry-item]").nth(2).waitFor(WAIT);

  // The team entry's password, copied from the team panel, is cleared after 2 s.
  await page.locator("aside button", { hasText: "👥 Oficina" }).click();
  const panel = page.locator('[data-panel="team"]');
  await panel.locator('[data-team-entry="Router"]').waitFor(WAIT);
  const clears = async () => (await recorded("clipboard.write_text")).filter((c) => c.text_length === 0).length;
  const clearsBefore = await clears();
  await panel.locator('[data-team-entry="Router"] [data-action="copy-password"]').click();
  const copied = await settled(() => page.evaluate(() => navigator.clipboard.readText()).catch(() => ""), (text) => text === "router-secreto", 5_000);
  check(copied === "router-secreto", "the team entry's password is copied", copied);
  const clearsAfter = await settled(clears, (n) => n > clearsBefore, 8_000);
  check(clearsAfter === clearsBefore + 1, "and cleared from the clipboard after the chosen seconds", { clearsBefore, clearsAfter });
  await panel.getByRole("button", { name: es.common.close }).last().click();
  await panel.waitFor({ state: "detached", ...WAIT });

  for (const lang of ["es", "en"]) {
    const t = words[lang];
    if (lang === "en") {
      await page.evaluate(() => localStorage.setItem("tolvarium_lang", "en"));
      await page.reload({ waitUntil: "load" });
      await unlockAgain();
      await page.locator("[data-entry-item]").nth(2).waitFor(WAIT);
    }
    // The entry shown in the detail, then selection mode: only ticked rows are tinted.
    const row = (title) => page.locator("[data-entry-item]", { hasText: title });
    await row("Banco").click();
    await page.waitForSelector("[data-detail-title]", WAIT);
    await page.click("[data-select-mode]");
    await page.mouse.move(900, 650);
    const background = (title) => row(title).evaluate((el) => getComputedStyle(el).backgroundColor);
    const [shown, plain] = [await background("Banco"), await background("Nube")];
    check(shown === plain, `${lang}: in selection mode the detail's row is not highlighted`, { shown, plain });
    await row("Correo").click();
    const ticked = await background("Correo");
    check(ticked !== plain, `${lang}: a ticked row is tinted`, { ticked, plain });

    // The move picker: team categories with their sign, a worded confirm button in each view.
    await page.locator("[data-selection-bar] button", { hasText: t.mainWindow.move }).first().click();
    const options = await page.locator('select[name="move_target"] option').allTextContents();
    check(options.includes("👥 Oficina"), `${lang}: the team target carries its sign`, options);
    check((await page.textContent('[data-action="move-apply"]')) === t.common.ok, `${lang}: the split view confirms with "${t.common.ok}"`);
    await page.screenshot({ path: join(shotDir, `list-selection-move-split-${lang}.png`) });
    await page.click('[data-view="grid"]');
    check((await page.textContent('[data-action="move-apply"]')) === t.mainWindow.move, `${lang}: the other views confirm with "${t.mainWindow.move}"`);
    await page.screenshot({ path: join(shotDir, `list-selection-move-grid-${lang}.png`) });
    await page.click('[data-view="split"]');
    await page.click("[data-select-mode]");
  }

  // The move itself: the ticked entry goes to the team.
  await page.click("[data-select-mode]");
  await page.locator("[data-entry-item]", { hasText: "Correo" }).click();
  await page.locator("[data-selection-bar] button", { hasText: words.en.mainWindow.move }).first().click();
  await page.selectOption('select[name="move_target"]', `team:${team.id}`);
  await page.click('[data-action="move-apply"]');
  const left = await settled(() => page.locator("[data-entry-item] [data-entry-title]").allTextContents(), (list) => !list.includes("Correo"));
  check(!left.includes("Correo"), "the confirmed move takes the entry into the team", left);
  const teamEntries = await command("team_list_entries", { categoryId: team.id, encKey: team.enc_key });
  check(teamEntries.some((e) => e.title === "Correo"), "where the team holds it", teamEntries.map((e) => e.title));

  check(pageErrors.length === 0, "no page errors", pageErrors);
}

await runBrowserTest(main, 300_000);
