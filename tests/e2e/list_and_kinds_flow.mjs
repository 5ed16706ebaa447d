// Browser test of what the list and the entry views show after the person's own changes, in
// Chromium against the testhost over the stand-ins, typed and clicked:
// - after adding, editing, deleting and restoring from the trash while the search box reads a
//   query, the list still shows only what the query matches;
// - changing a stored entry's kind says first what the new kind keeps and where the rest goes;
//   saved, the earlier data is readable (after a click) from the detail's history, whatever the
//   kind; a login turned into a note never shows its password as the note's text;
// - the note card's link reads "⊕ Copiar texto"; the type filter buttons are named in words;
//   Escape under the send panel and the team search leaves the list's selection mode alone;
// - restoring a backup whose entries the vault already holds says so (once the restore's answer
//   counts them);
// - an untitled login imported from a JSON export in the English page is titled in English.
//
// Usage: node tests/e2e/list_and_kinds_flow.mjs <tolvarium-testhost> <tolvarium-standins>

import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { check, runBrowserTest, settled, startStandins } from "./harness.mjs";
import { addAccount, signedInPage, startHost } from "./session.mjs";
import { en, es, shotDir } from "./suite_files.mjs";

const [testhostPath, standinsPath] = process.argv.slice(2);
const WAIT = { timeout: 20_000 };
const EMAIL = "ines@example.com";
const MASTER = "contraseña-maestra-1";
const LOGIN_SECRET = "s3creta-del-correo";
const IDENTITY = { id_number: "12345678Z", birth_date: "01/02/1990", phone: "600111222", address: "Calle Mayor 1" };

async function main() {
  mkdirSync(shotDir, { recursive: true });
  const standins = await startStandins(standinsPath);
  await addAccount(standins, EMAIL, MASTER);
  const { host, command, answerDialogs } = await startHost(testhostPath, standins);
  const add = (title, password, entry_type = "password", username = "ines") =>
    command("add_entry", { entry: { title, username, password, url: "", notes: "", category: "General", entry_type } });
  const { page, pageErrors } = await signedInPage(host, EMAIL, MASTER);
  await add("Banco Norte", "p-norte");
  await add("Banco Sur", "p-sur");
  await add("Correo", LOGIN_SECRET);
  await add("DNI", JSON.stringify(IDENTITY), "identity", "Inés Ruiz");
  await add("Receta", "harina, agua y sal", "note", "");
  const unlockAgain = async () => {
    await page.reload({ waitUntil: "load" });
    await page.locator('[data-view="idle"] input[autocomplete="current-password"]').fill(MASTER);
    await page.keyboard.press("Enter");
    await page.waitForSelector("[data-entry-item]", { timeout: 60_000 });
  };
  await unlockAgain();

  const listed = async () => (await page.$$eval("[data-entry-item]", (rows) => rows.map((r) => r.textContent))).join(" | ");
  const narrowedTo = async (expected, what) => {
    const seen = await settled(listed, (list) => expected.every((t) => list.includes(t)) && (list.match(/\|/g)?.length ?? 0) === expected.length - 1);
    check(expected.every((t) => seen.includes(t)) && (seen.match(/\|/g)?.length ?? 0) === expected.length - 1, what, seen);
  };

  // 1. The search box reads "banco" through the person's own changes.
  const search = page.locator('[data-tour="search"]');
  await search.fill("banco");
  await narrowedTo(["Banco Norte", "Banco Sur"], "the search narrows the list");
  await page.click('[data-tour="new-entry"]');
  const dialog = page.locator('[data-dialog="entry"]');
  await dialog.waitFor(WAIT);
  await dialog.locator('input[name="title"]').fill("Tienda");
  await dialog.locator('button[type="submit"]').click();
  await dialog.waitFor({ state: "detached", timeout: 20_000 });
  await page.waitForTimeout(600);
  await narrowedTo(["Banco Norte", "Banco Sur"], "after an add the list still shows only what the search says");
  await page.screenshot({ path: join(shotDir, "list-after-add-keeps-search-es.png") });
  await page.locator("[data-entry-item]", { hasText: "Banco Sur" }).click();
  await answerDialogs(true);
  await page.locator('[data-detail] [data-action="delete"]').click();
  await settled(listed, (list) => !list.includes("Banco Sur"));
  await page.waitForTimeout(600);
  await narrowedTo(["Banco Norte"], "after a delete the list still shows only what the search says");
  await page.click(`button[title="${es.mainWindow.trash}"]`);
  const trash = page.locator('[data-panel="trash"]');
  await trash.waitFor(WAIT);
  await trash.locator("[data-trash-row] [data-restore]").first().click();
  await trash.locator("[data-trash-empty]").waitFor(WAIT);
  await page.keyboard.press("Escape");
  await trash.waitFor({ state: "detached", timeout: 20_000 });
  await page.waitForTimeout(600);
  await narrowedTo(["Banco Norte", "Banco Sur"], "after a restore from the trash the list still shows only what the search says");
  check((await search.inputValue()) === "banco", "and the search box still reads the query");
  await search.fill("");
  await settled(listed, (list) => list.includes("Correo"));

  // 2. Identity to card, said first; the identity's data then in the card's history.
  await page.locator("[data-entry-item]", { hasText: "DNI" }).click();
  await page.locator('[data-detail] [data-action="edit"]').click();
  await dialog.waitFor(WAIT);
  await dialog.getByRole("tab", { name: new RegExp(es.entryDialog.types.card) }).click();
  const notice = dialog.locator('[data-notice="kind-change"]');
  const noticeShown = await notice.waitFor({ timeout: 5_000 }).then(() => true, () => false);
  check(noticeShown, "choosing another kind for a stored identity says what happens before it happens");
  if (noticeShown) {
    const said = await notice.innerText();
    check(said.includes(es.kindChange.keeps.card) && said.includes(es.kindChange.moves.identity), "what the card keeps and that the identity's data goes to the history", said);
    check((await dialog.getByRole("tab", { selected: true }).innerText()).includes(es.entryDialog.types.identity), "the kind is still the identity until the change is confirmed");
    await page.screenshot({ path: join(shotDir, "kind-change-notice-es.png") });
    await notice.locator('[data-action="change-kind"]').click();
  }
  check((await dialog.locator('input[placeholder="1234 5678 9012 3456"]').count()) === 1, "the card's fields are shown");
  await dialog.locator('input[placeholder="1234 5678 9012 3456"]').fill("4111111111111111");
  await dialog.locator('button[type="submit"]').click();
  await dialog.waitFor({ state: "detached", timeout: 20_000 });
  const history = page.locator("[data-detail] [data-history]");
  const historyShown = await history.waitFor({ timeout: 10_000 }).then(() => true, () => false);
  check(historyShown, "the card's detail shows its history");
  if (historyShown) {
    await history.locator("button").first().click();
    const earlier = history.locator("[data-earlier-secret]");
    check((await earlier.count()) === 0, "the earlier data stays hidden until asked for");
    await history.locator('[data-action="show-earlier"]').first().click();
    const text = await earlier.first().innerText().catch(() => "");
    check(Object.values(IDENTITY).every((v) => text.includes(v)) && text.includes(es.entryDetail.docNumber), "one click shows the identity's data, readable, in the card's history", text);
    await page.screenshot({ path: join(shotDir, "card-history-holds-identity-es.png") });
  }

  // 3. Login to note: the password never becomes the note's visible text.
  await page.locator("[data-entry-item]", { hasText: "Correo" }).click();
  await page.locator('[data-detail] [data-action="edit"]').click();
  await dialog.waitFor(WAIT);
  await settled(() => dialog.locator('input[name="password"]').inputValue(), (v) => v === LOGIN_SECRET);
  await dialog.getByRole("tab", { name: new RegExp(es.entryDialog.types.note) }).click();
  const confirm = dialog.locator('[data-action="change-kind"]');
  if (await confirm.count()) {
    check((await notice.innerText()).includes(es.kindChange.moves.password), "the note is said to start empty and the password to go to the history");
    await confirm.click();
  }
  const noteText = await dialog.locator('textarea[name="password"]').inputValue().catch(() => "(no note field)");
  const visible = await dialog.innerText();
  check(noteText === "" && !visible.includes(LOGIN_SECRET), "the login's password is not shown as the note's text", noteText);
  await page.screenshot({ path: join(shotDir, "login-to-note-es.png") });
  await answerDialogs(true);
  await dialog.getByRole("button", { name: es.common.cancel }).click();
  await dialog.waitFor({ state: "detached", timeout: 20_000 });

  // 4. Small words: the note card's copy link, the type filters' names, Escape under the send panel.
  await page.click(`button[title="${es.mainWindow.views.grid}"]`);
  const noteCard = page.locator("[data-entry-card]", { hasText: "Receta" });
  await noteCard.getByRole("button", { name: es.entryCard.viewNote }).click();
  const copyLink = noteCard.locator("button", { hasText: "⊕ Copiar" }).last();
  await copyLink.waitFor(WAIT);
  check((await copyLink.innerText()).trim() === "⊕ Copiar texto", "the note card's link reads \"⊕ Copiar texto\"", await copyLink.innerText());
  await page.screenshot({ path: join(shotDir, "note-card-copy-text-es.png") });
  await page.click(`button[title="${es.mainWindow.views.split}"]`);
  const filterNames = await page.$$eval("[data-type-filter]", (buttons) => buttons.map((b) => b.getAttribute("aria-label") ?? b.textContent));
  check(JSON.stringify(filterNames) === JSON.stringify([es.mainWindow.all, "Contraseñas", "Notas seguras", "Tarjetas", "Identidades"]), "the type filters are named in words", filterNames);
  check((await page.getByRole("button", { name: "Tarjetas", exact: true }).count()) === 1, "a screen reader finds the card filter by its word");
  await page.click(`button[title="${es.mainWindow.multiSelect}"]`);
  await page.locator("[data-selection-bar]").waitFor(WAIT);
  await page.click(`button[title="${es.send.buttonTitle}"]`);
  await page.locator('[data-panel="send"]').waitFor(WAIT);
  await page.keyboard.press("Escape");
  await page.waitForTimeout(400);
  check((await page.locator("[data-selection-bar]").count()) === 1, "Escape under the send panel leaves the list's selection mode on");
  check((await page.locator('[data-panel="send"]').count()) === 1, "and the send panel stays open");
  await page.locator('[data-panel="send"]').getByRole("button", { name: es.common.close }).first().click();
  await page.locator('[data-panel="send"]').waitFor({ state: "detached", timeout: 20_000 });
  // The same under the team search, shown once the account has a team.
  await command("team_create_category", { name: "Equipo" });
  await unlockAgain();
  await page.click(`button[title="${es.mainWindow.multiSelect}"]`);
  await page.locator("[data-selection-bar]").waitFor(WAIT);
  await page.click(`button[title="${es.teamSearch.buttonTitle}"]`);
  await page.locator('[data-panel="teamSearch"]').waitFor(WAIT);
  await page.keyboard.press("Escape");
  await page.waitForTimeout(400);
  check((await page.locator("[data-selection-bar]").count()) === 1, "Escape under the team search leaves the list's selection mode on");
  await page.locator('[data-panel="teamSearch"]').getByRole("button", { name: es.common.close }).first().click();
  await page.locator('[data-panel="teamSearch"]').waitFor({ state: "detached", timeout: 20_000 });
  await page.keyboard.press("Escape");
  await page.locator("[data-selection-bar]").waitFor({ state: "detached", timeout: 20_000 });

  // 5. A backup of what the vault holds, restored.
  const backup = await command("export_encrypted_backup", { backupPassword: "clave-del-backup" });
  await page.click(`button[title="${es.mainWindow.importExportTitle}"]`);
  const data = page.locator('[data-panel="importExport"]');
  await data.waitFor(WAIT);
  await data.locator('[data-tab="backup"]').click();
  await data.locator('input[name="restore_password"]').fill("clave-del-backup");
  const [chooser] = await Promise.all([page.waitForEvent("filechooser"), data.locator("[data-restore-backup]").click()]);
  await chooser.setFiles({ name: "tolvarium-backup.tdb", mimeType: "text/plain", buffer: Buffer.from(backup) });
  const headline = await data.locator("[data-result-added]").innerText({ timeout: 30_000 }).catch(() => "(none)");
  await page.screenshot({ path: join(shotDir, "restore-already-present-es.png") });
  const held = (await command("get_entries", { search: "" })).length;
  check(headline === `Las ${held} entradas ya estaban en el vault`, "restoring a backup the vault already holds says the entries were already there", headline);
  await page.keyboard.press("Escape");

  // 6. An untitled login imported in the English page.
  await page.evaluate(() => localStorage.setItem("tolvarium_lang", "en"));
  await unlockAgain();
  await page.click(`button[title="${en.mainWindow.importExportTitle}"]`);
  await data.waitFor(WAIT);
  await data.locator('[data-tab="import"]').click();
  await data.locator('[data-format="bitwarden"]').click();
  const exported = { items: [{ type: 1, login: { username: "sin-nombre", password: "p-anon", uris: [{ uri: "https://example.com" }] } }] };
  await answerDialogs(true);
  const [picker] = await Promise.all([page.waitForEvent("filechooser"), data.locator("[data-import-file]").click()]);
  await picker.setFiles({ name: "export.json", mimeType: "application/json", buffer: Buffer.from(JSON.stringify(exported)) });
  await data.locator("[data-result-added]").waitFor({ timeout: 30_000 });
  await page.keyboard.press("Escape");
  const imported = await settled(async () => (await command("get_entries", { search: "sin-nombre" })).map((e) => e.title), (t) => t.length > 0);
  check(JSON.stringify(imported) === JSON.stringify([en.importedEntry.untitled]), "the untitled login is titled in English", imported);
  await page.locator('[data-tour="search"]').fill("sin-nombre");
  const found = await settled(listed, (list) => list.includes(en.importedEntry.untitled) && !list.includes("|"));
  check(found.includes(en.importedEntry.untitled) && !found.includes("|"), "and the list shows it so", found);
  await page.screenshot({ path: join(shotDir, "imported-untitled-en.png") });

  check(pageErrors.length === 0, "no script errors on the page", pageErrors);
}

await runBrowserTest(main, 300_000);
