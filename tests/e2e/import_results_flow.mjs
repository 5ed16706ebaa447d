// Browser test of what an import and a restore tell the user, against the testhost and the
// stand-ins: four files of the import table (tests/fixtures/imports) picked through the import
// panel after the panel said what the format keeps, the result read on screen (the records and
// the custom fields, folders, favourites and groups left out) and left there until dismissed,
// the entries they must bring checked, the imported secure note read in the detail and the
// editor, an automatic backup (.tvbk2) restored through the backup tab without a password, and a
// crafted backup of empty objects that restores nothing and says so. Screenshots go to
// build/screenshots/.
//
// Usage: node tests/e2e/import_results_flow.mjs <tolvarium-testhost> <tolvarium-standins>
// Environment: TOLVARIUM_UI_DIR (ui/, for playwright-core), CHROMIUM (default /usr/bin/chromium),
// SCREENSHOT_DIR (default build/screenshots).

import { createCipheriv, pbkdf2Sync, randomBytes } from "node:crypto";
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { check, runBrowserTest, startStandins, tempDir } from "./harness.mjs";
import { addAccount, signedInPage, startHost } from "./session.mjs";

const [testhostPath, standinsPath] = process.argv.slice(2);
const root = resolve(import.meta.dirname, "../..");
const fixtures = join(root, "tests/fixtures/imports");
const shotDir = process.env.SCREENSHOT_DIR ?? join(root, "build/screenshots");
const es = JSON.parse(readFileSync(join(root, "ui/src/i18n/es.json"), "utf8"));
const cases = JSON.parse(readFileSync(join(fixtures, "cases.json"), "utf8"));

const WAIT = { timeout: 20_000 };
const EMAIL = "ana@example.com";
const MASTER = "contraseña-maestra-1";
const FIELDS = ["title", "username", "url", "notes", "category", "entry_type", "tags"];
const FORMAT_KEYS = { csv: "tolvarium", bitwarden: "bitwarden", "1password": "onepassword", lastpass: "lastpass", keepass: "keepass" };

/** A password-protected backup text of `json`, made the way the program makes one: PBKDF2-SHA256
 *  (600 000 rounds) over a random salt, AES-256-GCM with a random nonce, nonce ‖ ciphertext ‖ tag. */
function handMadeBackup(json, password) {
  const salt = randomBytes(16);
  const key = pbkdf2Sync(password, salt, 600_000, 32, "sha256");
  const nonce = randomBytes(12);
  const cipher = createCipheriv("aes-256-gcm", key, nonce);
  const sealed = Buffer.concat([nonce, cipher.update(json, "utf8"), cipher.final(), cipher.getAuthTag()]);
  return `TVBK.1.${salt.toString("base64")}.${sealed.toString("base64")}`;
}

async function main() {
  mkdirSync(shotDir, { recursive: true });
  const standins = await startStandins(standinsPath);
  await addAccount(standins, EMAIL, MASTER);
  const { host, command } = await startHost(testhostPath, standins);
  const { page, pageErrors } = await signedInPage(host, EMAIL, MASTER);
  const panel = page.getByRole("dialog", { name: es.importExport.title, exact: true });
  const shoot = (name) => page.screenshot({ path: join(shotDir, `import-${name}.png`) });
  const entries = () => command("get_entries", { category: null, search: "" });
  const openPanel = async () => {
    if (!(await panel.count())) await page.locator(`button[title="${es.mainWindow.importExportTitle}"]`).click();
    await panel.waitFor(WAIT);
  };
  // The lines the result shows, as the user reads them.
  const resultLines = () =>
    panel.locator("[data-import-result]").evaluate((box) =>
      [box.querySelector("[data-result-added]"), ...box.querySelectorAll("[data-result-skipped] > div, [data-skip], [data-result-left-out]")]
        .filter(Boolean)
        .map((el) => el.textContent.trim()));

  for (const file of ["bitwarden.json", "bitwarden_fields.json", "keepass.xml", "keepass_groups.xml"]) {
    const c = cases.find((x) => x.file === file);
    const before = new Set((await entries()).map((e) => e.id));
    await openPanel();
    await panel.locator('[data-tab="import"]').click();
    await panel.locator(`[data-format="${c.format}"]`).click();
    const keeps = await panel.locator("[data-format-keeps]").textContent();
    check(keeps === es.importLeftOut.keeps[FORMAT_KEYS[c.format]], `${file}: before the pick the panel says what the format keeps`, keeps);
    const [chooser] = await Promise.all([page.waitForEvent("filechooser", WAIT), panel.locator("[data-import-file]").click()]);
    await chooser.setFiles(join(fixtures, file));
    await panel.locator("[data-import-result]").waitFor(WAIT);
    check(JSON.stringify(await resultLines()) === JSON.stringify(c.says), `${file}: the result says what was added and what was left out`, await resultLines());
    await shoot(c.format);

    const added = (await entries()).filter((e) => !before.has(e.id));
    const got = [];
    for (const e of added) {
      got.push([...FIELDS.map((f) => e[f]), await command("get_password", { id: e.id }), e.has_totp].join("\u0001"));
    }
    const want = c.arrive.map((e) => [...FIELDS.map((f) => e[f]), e.password, e.totp_secret !== ""].join("\u0001"));
    check(JSON.stringify(got.sort()) === JSON.stringify(want.sort()), `${file}: exactly the entries that must arrive`, got);

    // The result stays while the user looks at other tabs, until dismissed.
    await panel.locator('[data-tab="export"]').click();
    await page.waitForTimeout(300);
    check((await panel.locator("[data-import-result]").count()) === 1, `${file}: the result stays on screen until dismissed`);
    await panel.locator("[data-dismiss-result]").click();
    check((await panel.locator("[data-import-result]").count()) === 0, `${file}: dismissing clears the result`);
  }

  // The export warns of what the CSV cannot carry and points to the encrypted backup.
  const warning = (await panel.locator("[data-csv-warning]").textContent()) ?? "";
  check(warning.includes("TOTP") && warning.includes("backup cifrado"), "the CSV export's warning names what it leaves out", warning);
  await shoot("export-warning");
  await page.keyboard.press("Escape");

  // The imported secure note keeps its text in the notes field: the detail and the editor show it.
  await page.locator("[data-entry-item]", { hasText: "Nota WiFi" }).click();
  await page.waitForSelector('[data-detail-title]:has-text("Nota WiFi")', WAIT);
  const noteBox = page.locator('[data-field="note"]');
  await noteBox.waitFor(WAIT);
  check((await noteBox.innerText()).includes("SSID casa") && (await noteBox.innerText()).includes("clave: 1234"), "the imported note's text shows in the detail");
  await shoot("note-detail");
  await page.locator('[data-action="edit"]').click();
  const dialog = page.getByRole("dialog").and(page.locator('[data-dialog="entry"]'));
  await dialog.waitFor(WAIT);
  check((await dialog.locator('textarea[name="notes"]').inputValue()) === "SSID casa\nclave: 1234", "the editor shows the imported note's text");
  await shoot("note-editor");
  await page.keyboard.press("Escape");

  // An automatic backup of this account restores through the backup tab with nothing typed.
  const folder = tempDir("tolvarium-e2e-autobackup-");
  await command("set_auto_backup_config", { enabled: false, intervalHours: 24, dir: folder, preferredHour: -1 });
  await command("auto_backup_now");
  const tvbk2 = join(folder, readdirSync(folder).find((n) => n.endsWith(".tvbk2")));
  const count = (await entries()).length;
  await openPanel();
  await panel.locator('[data-tab="backup"]').click();
  const [chooser] = await Promise.all([page.waitForEvent("filechooser", WAIT), panel.locator("[data-restore-backup]").click()]);
  check((await chooser.element().getAttribute("accept"))?.includes(".tvbk2"), "the restore picker offers automatic backups");
  await chooser.setFiles(tvbk2);
  await panel.locator("[data-import-result]").waitFor(WAIT);
  const restored = await resultLines();
  // The vault already holds every entry of its own backup: restored by identity, nothing doubles.
  check(JSON.stringify(restored) === JSON.stringify([count === 1 ? "La entrada ya estaba en el vault" : `Las ${count} entradas ya estaban en el vault`]) && (await entries()).length === count,
    "an automatic backup restores without a password and doubles nothing", restored);
  await shoot("restore-automatic");
  await panel.locator("[data-dismiss-result]").click();

  // A crafted backup of nothing but empty objects adds nothing, and the result says what it left out.
  const crafted = join(tempDir("tolvarium-e2e-crafted-"), "vacio.tdb");
  writeFileSync(crafted, handMadeBackup(`[${Array(2000).fill("{}").join(",")}]`, "clave del backup"));
  const held = (await entries()).length;
  await panel.locator('input[name="restore_password"]').fill("clave del backup");
  const [craftedChooser] = await Promise.all([page.waitForEvent("filechooser", WAIT), panel.locator("[data-restore-backup]").click()]);
  await craftedChooser.setFiles(crafted);
  await panel.locator("[data-import-result]").waitFor(WAIT);
  const emptied = await resultLines();
  check(JSON.stringify(emptied) === JSON.stringify(["✓ 0 entradas restauradas", "2000 registros del archivo no se importaron:", "2000 registros sin ningún campo"]) &&
    (await entries()).length === held, "a crafted backup of empty objects restores nothing and says so", emptied);
  await shoot("restore-crafted");

  check(pageErrors.length === 0, "no errors on the page", pageErrors);
}

runBrowserTest(main, 300_000);
