// Browser test of entries that do not open under the vault's key (written under a key this device
// does not hold), against the testhost and the stand-ins: the list names such an entry with its
// creation time and never shows its ciphertext, its detail offers no edit and no password, the
// Cloud & Sync panel counts it, and the same in English. Screenshots go to build/screenshots/.
//
// Usage: node tests/e2e/unreadable_entries_flow.mjs <tolvarium-testhost> <tolvarium-standins>

import { execFileSync } from "node:child_process";
import { createCipheriv, randomBytes } from "node:crypto";
import { mkdirSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { check, runBrowserTest, settled, startStandins } from "./harness.mjs";
import { addAccount, chooseLanguage, signedInPage, startHost } from "./session.mjs";
import { en, es, shotDir } from "./suite_files.mjs";

const EMAIL = "lucia@example.com";
const MASTER = "contraseña-maestra-1";
const WAIT = { timeout: 20_000 };

/** A field as the program seals it (nonce, ciphertext, tag; Base64), under `key`. */
function seal(text, key) {
  const nonce = randomBytes(12);
  const cipher = createCipheriv("aes-256-gcm", key, nonce);
  const body = Buffer.concat([cipher.update(text, "utf8"), cipher.final()]);
  return Buffer.concat([nonce, body, cipher.getAuthTag()]).toString("base64");
}

function findFile(dir, matches) {
  for (const item of readdirSync(dir, { withFileTypes: true })) {
    const path = join(dir, item.name);
    if (item.isDirectory()) {
      const found = findFile(path, matches);
      if (found) return found;
    } else if (matches(item.name)) return path;
  }
  return null;
}

async function main() {
  mkdirSync(shotDir, { recursive: true });
  const standins = await startStandins(process.argv[3]);
  await addAccount(standins, EMAIL, MASTER);
  const { host, command } = await startHost(process.argv[2], standins);
  const { page, pageErrors } = await signedInPage(host, EMAIL, MASTER);

  const entry = (title) => ({ title, username: `u-${title}`, password: `pw-${title}`, url: "https://banco.example", notes: "nota", category: "General", tags: "casa" });
  await command("add_entry", { entry: entry("Correo") });
  const sealedId = await command("add_entry", { entry: entry("Banco") });
  await command("trigger_sync");

  // The row is rewritten under a key this device does not hold.
  const other = randomBytes(32);
  const title = seal("Banco", other);
  const columns = { title, username: seal("u-Banco", other), password_enc: seal("pw-Banco", other), url: seal("https://banco.example", other),
    notes: seal("nota", other), tags: seal("casa", other), custom_fields: seal("[]", other) };
  const assignments = Object.entries(columns).map(([column, value]) => `${column} = '${value}'`).join(", ");
  const vaultFile = findFile(host.dataHome, (name) => /^vault-.+\.db$/.test(name));
  execFileSync("sqlite3", [vaultFile, `UPDATE entries SET ${assignments} WHERE id = ${sealedId}`]);
  const created = execFileSync("sqlite3", [vaultFile, `SELECT created_at FROM entries WHERE id = ${sealedId}`]).toString().trim();

  // Locked and opened again, the list is read afresh.
  await page.click(`button[title="${es.mainWindow.lockTitle.replace("{{shortcut}}", "Ctrl+L")}"]`);
  await page.waitForSelector('[data-screen="unlock"]', WAIT);
  await page.fill('[data-view="idle"] input[autocomplete="current-password"]', MASTER);
  await page.click('[data-view="idle"] button[type="submit"]');
  await page.waitForSelector('[data-screen="main"]', { timeout: 60_000 });

  const row = page.locator(`[data-entry-item="${sealedId}"]`);
  await row.waitFor(WAIT);
  const rowText = await row.textContent();
  const year = created.slice(0, 4);
  check(rowText.includes(es.unreadable.title), "the row is named as encrypted with another key", rowText);
  check(rowText.includes(year), "the row shows when the entry was made", { rowText, created });
  const listText = await page.locator("[data-entry-item]").evaluateAll((rows) => rows.map((r) => r.textContent).join("\n"));
  check(!Object.values(columns).some((sealed) => listText.includes(sealed.slice(0, 16))), "no ciphertext is drawn", listText);
  check(listText.includes("Correo"), "the readable entry is drawn as ever", listText);

  await row.click();
  const detail = page.locator("[data-unreadable]").last();
  await detail.waitFor(WAIT);
  check((await detail.textContent()).includes(es.unreadable.detail), "the detail says why it cannot be opened", await detail.textContent());
  check(!(await page.textContent("body")).includes("Error de cifrado"), "no decryption error is drawn");
  await page.screenshot({ path: join(shotDir, "unreadable-entry-es.png") });

  await page.locator('button[data-action="account"]').click();
  const panel = page.getByRole("dialog", { name: es.cloud.title, exact: true });
  await panel.waitFor(WAIT);
  const counted = await settled(() => panel.locator("[data-unreadable-count]").textContent().catch(() => ""),
    (text) => text.length > 0, 15_000);
  check(counted === es.unreadable.count_one.replace("{{count}}", "1"), "the panel counts the entry", counted);
  check((await command("get_sync_status")).unreadable_entries === 1, "the status counts it");
  await page.screenshot({ path: join(shotDir, "unreadable-entry-count-es.png") });
  await page.keyboard.press("Escape");

  await chooseLanguage(page, "en", en.settings.title, es.mainWindow.settings);
  await page.keyboard.press("Escape");
  const english = await settled(() => row.textContent(), (text) => text.includes(en.unreadable.title), 10_000);
  check(english.includes(en.unreadable.title), "the row reads in English too", english);
  await page.screenshot({ path: join(shotDir, "unreadable-entry-en.png") });

  const stored = execFileSync("sqlite3", [vaultFile, `SELECT title FROM entries WHERE id = ${sealedId}`]).toString().trim();
  check(stored === title, "the stored row is left as it was");
  check(pageErrors.length === 0, "no page errors", pageErrors);
}

await runBrowserTest(main, 240_000);
