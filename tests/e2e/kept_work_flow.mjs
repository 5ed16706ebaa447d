// Browser test of what the screens must never lose or leave open, against the testhost and the
// stand-ins, by typing and clicking: a card turned into a login keeps its data in the history;
// the entry dialog asks before it drops typed work, Escape in its new-category field gives up only
// that field, an address without a scheme is saved, the custom field's value box lies inside the
// dialog in every kind and both languages, the security code is masked while typed; the settings
// keep fresh recovery codes across tabs and ask before they go; a copied card number is cleared;
// dates follow the interface language; and the tray's lock on the second-factor screen locks the
// vault natively. Screenshots go to build/screenshots/.
//
// Usage: node tests/e2e/kept_work_flow.mjs <tolvarium-testhost> <tolvarium-standins>

import { mkdirSync, readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { check, runBrowserTest, settled, startStandins } from "./harness.mjs";
import { addAccount, signedInPage, startHost } from "./session.mjs";
import { totp } from "./totp.mjs";

const [testhostPath, standinsPath] = process.argv.slice(2);
const root = resolve(import.meta.dirname, "../..");
const shotDir = process.env.SCREENSHOT_DIR ?? join(root, "build/screenshots");
const es = JSON.parse(readFileSync(join(root, "ui/src/i18n/es.json"), "utf8"));
const en = JSON.parse(readFileSync(join(root, "ui/src/i18n/en.json"), "utf8"));
const WAIT = { timeout: 20_000 };
const EMAIL = "lucia@example.com";
const MASTER = "contraseña-maestra-1";
const CARD = { number: "4111111111111111", expiry: "12/30", cvv: "321" };
const KINDS = ["password", "note", "card", "identity"];

const two = (n) => String(n).padStart(2, "0");

async function main() {
  mkdirSync(shotDir, { recursive: true });
  const standins = await startStandins(standinsPath);
  await addAccount(standins, EMAIL, MASTER);
  const { host, command, answerDialogs, recorded } = await startHost(testhostPath, standins);
  const { page, pageErrors } = await signedInPage(host, EMAIL, MASTER);
  // Stored behind the page's back; the unlock below reads it.
  const card = await command("add_entry", {
    entry: {
      title: "Visa de viaje", username: "LUCÍA PÉREZ", password: JSON.stringify(CARD), url: "", notes: "", category: "General",
      entry_type: "card", totp_secret: "", custom_fields: "[]", tags: "",
    },
  });
  const dialog = page.getByRole("dialog").and(page.locator('[data-dialog="entry"]'));
  const row = (title) => page.locator("[data-entry-item]", { hasText: title });
  const asked = async () => (await recorded("dialog.message")).length;
  const clears = async () => (await recorded("clipboard.write_text")).filter((c) => c.text_length === 0).length;
  const unlockAgain = async () => {
    await page.waitForSelector('[data-screen="unlock"]', WAIT);
    await page.fill('[data-view="idle"] input[autocomplete="current-password"]', MASTER);
    await page.click('[data-view="idle"] button[type="submit"]');
  };
  // A short clearing time, read when the main window opens again.
  await page.evaluate(() => localStorage.setItem("clipboard_clear_sec", "2"));
  await page.click('[data-action="lock"]');
  await unlockAgain();
  await page.waitForSelector('[data-screen="main"]', WAIT);

  // A card number copied from the detail is cleared after the set time.
  await row("Visa de viaje").click();
  await page.waitForSelector('[data-copy="number"]', WAIT);
  const clearsBefore = await clears();
  await page.click('[data-copy="number"]');
  const clearsAfter = await settled(clears, (n) => n > clearsBefore, 6_000);
  check(clearsAfter === clearsBefore + 1, "a copied card number is cleared from the clipboard", { clearsBefore, clearsAfter });

  // A card changed to a login and saved keeps its data in the history.
  await page.click('[data-action="edit"]');
  await dialog.waitFor(WAIT);
  await page.waitForFunction(() => !document.querySelector('[data-dialog="entry"] button[type="submit"]')?.disabled, null, WAIT);
  await dialog.getByRole("tab").nth(KINDS.indexOf("password")).click();
  // The change of a stored entry's kind is said first, then confirmed.
  await dialog.locator('[data-notice="kind-change"] [data-action="change-kind"]').click();
  await dialog.locator('button[type="submit"]').click();
  await dialog.waitFor({ state: "detached", ...WAIT });
  const history = await command("get_password_history", { id: card });
  const kept = history.length === 1 ? await command("get_history_password", { historyId: history[0].id, entryId: card }) : "";
  check(kept.includes(CARD.number), "the card turned into a login keeps its number in the history", { history, kept });
  await page.click('[data-action="edit"]');
  await dialog.waitFor(WAIT);
  await dialog.getByText(es.entryDialog.history.replace("{{count}}", "1")).waitFor(WAIT);
  check(true, "the edit dialog offers the earlier card data as history");
  await page.keyboard.press("Escape");
  await dialog.waitFor({ state: "detached", ...WAIT });

  // Dates in the Spanish form: day first, a 24-hour clock.
  await page.locator(`button[title="${es.mainWindow.auditTitle}"]`).click();
  const auditDate = page.getByRole("dialog", { name: es.audit.title, exact: true }).locator("tbody tr td").first();
  await auditDate.waitFor(WAIT);
  const now = new Date();
  const shownAt = (await auditDate.innerText()).trim();
  check(shownAt.startsWith(`${two(now.getDate())}/${two(now.getMonth() + 1)}/${now.getFullYear()}`) && !/[AP]M/.test(shownAt),
    "the Spanish access log writes its dates in the Spanish form", shownAt);
  await page.screenshot({ path: join(shotDir, "kept-audit-es.png") });
  await page.keyboard.press("Escape");

  // The entry dialog asks before it drops typed work.
  await page.click('[data-tour="new-entry"]');
  await dialog.waitFor(WAIT);
  await dialog.locator('input[name="title"]').fill("Borrador");
  let before = await asked();
  await answerDialogs(false);
  await page.keyboard.press("Escape");
  const questions = await settled(() => recorded("dialog.message"), (calls) => calls.length > before, 5_000);
  check(questions.at(-1)?.message === es.entryDialog.discardConfirm, "Escape with unsaved changes asks first", questions.at(-1));
  check((await dialog.count()) === 1 && (await dialog.locator('input[name="title"]').inputValue()) === "Borrador",
    "refusing keeps the dialog and what was typed");

  // Escape in the new-category field gives up that field alone, without a question.
  await dialog.getByRole("button", { name: "+", exact: true }).click();
  await dialog.locator('input[name="new_category"]').fill("Viajes");
  before = await asked();
  await dialog.locator('input[name="new_category"]').press("Escape");
  await dialog.locator('input[name="new_category"]').waitFor({ state: "detached", ...WAIT });
  await page.waitForTimeout(300);
  check((await dialog.count()) === 1 && (await asked()) === before, "Escape in the new-category field closes only that field");

  // The new-entry shortcut does not replace a dialog holding typed work without asking.
  await dialog.locator("h2").click();
  before = await asked();
  await answerDialogs(false);
  await page.keyboard.press("Control+n");
  await settled(asked, (n) => n > before, 5_000);
  check((await asked()) === before + 1 && (await dialog.locator('input[name="title"]').inputValue()) === "Borrador",
    "Ctrl+N over typed work asks, and refusing keeps it");

  // The custom field's value box lies inside the dialog, in every kind.
  await dialog.getByRole("button", { name: es.common.add }).click();
  const valueInside = async (language) => {
    for (const kind of KINDS) {
      await dialog.getByRole("tab").nth(KINDS.indexOf(kind)).click();
      const box = await dialog.locator("form").boundingBox();
      const value = await dialog.locator("[data-custom-field] input").nth(1).boundingBox();
      const inside = value && box && value.x >= box.x && value.x + value.width <= box.x + box.width && value.width >= 120;
      check(inside, `the custom field's value box lies inside the dialog (${kind}, ${language})`, { box, value });
    }
  };
  await valueInside("es");
  await dialog.getByRole("tab").nth(KINDS.indexOf("card")).click();
  await dialog.locator('input[name="card_cvv"]').pressSequentially("987");
  check((await dialog.locator('input[name="card_cvv"]').getAttribute("type")) === "password", "the security code is masked while typed");
  await page.screenshot({ path: join(shotDir, "kept-dialog-card-es.png") });
  await dialog.locator('[data-action="reveal-cvv"]').click();
  check((await dialog.locator('input[name="card_cvv"]').getAttribute("type")) === "text", "and shown on request");

  // An address without a scheme is saved as typed.
  await dialog.getByRole("tab").nth(KINDS.indexOf("password")).click();
  await dialog.locator('input[name="title"]').fill("Sin esquema");
  await dialog.locator('input[name="url"]').fill("example.com");
  await dialog.locator('input[name="password"]').fill("otra-clave-1");
  await page.screenshot({ path: join(shotDir, "kept-dialog-login-es.png") });
  await dialog.locator('button[type="submit"]').click();
  await dialog.waitFor({ state: "detached", timeout: 5_000 }).catch(() => {});
  const saved = (await command("get_entries", { category: null, search: "" })).find((e) => e.title === "Sin esquema");
  check(saved?.url === "example.com", "an address without a scheme is saved as typed", saved?.url);
  if (await dialog.count()) await page.keyboard.press("Escape");

  // Fresh recovery codes survive a look at another tab, and closing asks first.
  await page.click('[data-tour="settings"]');
  const settings = page.getByRole("dialog", { name: es.settings.title, exact: true });
  await settings.waitFor(WAIT);
  await settings.locator('[data-tab="seguridad"]').click();
  await settings.locator('input[name="recovery_password"]').fill(MASTER);
  await settings.locator('[data-form="recovery"] button[type="submit"]').click();
  await settings.locator("[data-fresh-codes]").waitFor({ timeout: 60_000 });
  const codes = await settings.locator("[data-code]").evaluateAll((items) => items.map((i) => i.getAttribute("data-code")));
  await settings.locator('[data-tab="cuenta"]').click();
  await settings.locator('[data-tab="seguridad"]').click();
  const codesAfter = await settings.locator("[data-fresh-codes] [data-code]").evaluateAll((items) => items.map((i) => i.getAttribute("data-code")));
  check(codes.length === 8 && JSON.stringify(codesAfter) === JSON.stringify(codes), "recovery codes survive a tab change", { codes, codesAfter });
  await settings.locator("[data-fresh-codes]").scrollIntoViewIfNeeded();
  await page.screenshot({ path: join(shotDir, "kept-settings-codes-es.png") });
  // Unconfirmed codes replace nothing yet and are kept: closing the settings loses none of them,
  // and the security tab shows the same codes again until they are confirmed.
  await page.keyboard.press("Escape");
  await settings.waitFor({ state: "detached", ...WAIT });
  await page.click('[data-tour="settings"]');
  await settings.waitFor(WAIT);
  await settings.locator('[data-tab="seguridad"]').click();
  await settings.locator("[data-fresh-codes]").waitFor(WAIT);
  const codesReopened = await settings.locator("[data-fresh-codes] [data-code]").evaluateAll((items) => items.map((i) => i.getAttribute("data-code")));
  check(JSON.stringify(codesReopened) === JSON.stringify(codes), "closing the settings keeps the unconfirmed codes to show again", { codes, codesReopened });
  await settings.locator('input[name="recovery_saved"]').check();
  await settings.locator('[data-action="recovery-close"]').click();
  await settings.locator("[data-fresh-codes]").waitFor({ state: "detached", ...WAIT });
  await page.keyboard.press("Escape");
  await settings.waitFor({ state: "detached", ...WAIT });

  // The import's file picker opens in the click, however slowly the question is answered.
  const slowQuestion = { command: "plugin:dialog|message", delay_ms: 6_000 };
  const faults = (body) => fetch(`${host.origin}/__test/command-faults`, {
    method: "POST",
    headers: { "X-Testhost-Token": host.token, "Content-Type": "application/json" },
    body: JSON.stringify(body),
  });
  await page.locator(`button[title="${es.mainWindow.importExportTitle}"]`).click();
  const io = page.getByRole("dialog", { name: es.importExport.title, exact: true });
  await io.waitFor(WAIT);
  await io.locator('[data-tab="import"]').click();
  await io.locator('[data-format="csv"]').click();
  await faults(slowQuestion);
  const chooser = await Promise.all([page.waitForEvent("filechooser", { timeout: 12_000 }), io.locator("[data-import-file]").click()])
    .then(([picked]) => picked, () => null);
  check(chooser !== null, "the import's file picker opens although the question is answered late");
  if (chooser) {
    await chooser.setFiles({
      name: "importar.csv", mimeType: "text/csv",
      buffer: Buffer.from("title,username,password,url,notes,category,type,tags\nImportada,ana,clave-importada,,,General,password,\n"),
    });
    const imported = await settled(() => command("get_entries", { category: null, search: "" }), (list) => list.some((e) => e.title === "Importada"), 30_000);
    check(imported.some((e) => e.title === "Importada"), "and after the question the file is imported");
  }
  await fetch(`${host.origin}/__test/command-faults`, { method: "DELETE", headers: { "X-Testhost-Token": host.token } });
  if (await io.count()) await page.keyboard.press("Escape");

  // The English interface: dates in the English form, and the dialog's boxes again.
  await page.evaluate(() => localStorage.setItem("tolvarium_lang", "en"));
  await page.reload({ waitUntil: "load" });
  await unlockAgain();
  await page.waitForSelector('[data-screen="main"]', WAIT);
  await row("Visa de viaje").click();
  const footer = page.getByText(en.entryDetail.created, { exact: false });
  await footer.waitFor(WAIT);
  const footerText = await footer.innerText();
  check(/[AP]M/.test(footerText), "the English detail writes its dates in the English form", footerText);
  await page.screenshot({ path: join(shotDir, "kept-detail-en.png") });
  await page.click('[data-tour="new-entry"]');
  await dialog.waitFor(WAIT);
  await dialog.getByRole("button", { name: en.common.add }).click();
  await valueInside("en");
  await page.screenshot({ path: join(shotDir, "kept-dialog-identity-en.png") });
  await page.keyboard.press("Escape");
  await dialog.waitFor({ state: "detached", ...WAIT });

  // The list's keys do not reach the list behind a panel that covers it.
  await page.locator(`button[title="${en.send.buttonTitle}"]`).click();
  const sendPanel = page.getByRole("dialog", { name: en.send.title, exact: true });
  await sendPanel.waitFor(WAIT);
  await sendPanel.locator("h2").click();
  const entriesBefore = (await command("get_entries", { category: null, search: "" })).length;
  before = await asked();
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("Delete");
  await page.waitForTimeout(500);
  check((await asked()) === before && (await command("get_entries", { category: null, search: "" })).length === entriesBefore,
    "Delete behind the send panel reaches no entry");
  await sendPanel.locator(`button[title="${en.common.close}"]`).click();
  await sendPanel.waitFor({ state: "detached", ...WAIT });

  // The tray's lock on the second-factor screen sends the native lock, which also ends the
  // sign-in waiting behind it (the vault opens only once the factor is verified).
  const enrolment = await command("cloud_mfa_enroll", { factorType: "totp" });
  const challenge = await command("cloud_mfa_challenge", { factorId: enrolment.id });
  await command("cloud_mfa_verify_enroll", { factorId: enrolment.id, challengeId: challenge, code: totp(enrolment.totp.secret) });
  await page.click('[data-action="lock"]');
  await unlockAgain();
  await page.waitForSelector('[data-screen="mfa-login"]', { timeout: 60_000 });
  check((await command("vault_is_locked")) === true, "behind the second-factor screen the vault stays locked");
  await page.screenshot({ path: join(shotDir, "kept-mfa-en.png") });
  const calls = [];
  page.on("request", (request) => {
    if (request.url().endsWith("/__ipc/main")) calls.push(request.postDataJSON()?.cmd);
  });
  await fetch(`${host.origin}/__test/emit`, {
    method: "POST",
    headers: { "X-Testhost-Token": host.token, "Content-Type": "application/json" },
    body: JSON.stringify({ event: "tray-lock", payload: null }),
  });
  // The event reaches the page through its event stream, which a loaded machine can hold back.
  await page.waitForSelector('[data-screen="unlock"]', { timeout: 30_000 });
  const locked = await settled(() => command("vault_is_locked"), (answer) => answer === true, 10_000);
  check(calls.includes("vault_lock") && locked === true, "the tray's lock on the second-factor screen locks natively", { calls, locked });

  check(pageErrors.length === 0, "no script errors on the page", pageErrors);
}

await runBrowserTest(main, 420_000);
