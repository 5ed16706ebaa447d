// Browser test of the main window against the testhost and the stand-ins: the page signs in to an
// account of the stand-ins, and everything after that is typing and clicking: adding the four
// kinds through the dialog, search, the sidebar's filters, sorting, keyboard navigation, bulk
// actions, copying with clipboard clearing, the TOTP code against oathtool, the dialog's refusal
// to save without the stored secret, and a vault of 10 000 entries. Screenshots go to
// build/screenshots/.
//
// Usage: node tests/e2e/main_window.mjs <tolvarium-testhost> <tolvarium-standins>
// Environment: TOLVARIUM_UI_DIR (ui/, for playwright-core), CHROMIUM (default /usr/bin/chromium),
// SCREENSHOT_DIR (default build/screenshots).

import { execFileSync } from "node:child_process";
import { mkdirSync } from "node:fs";
import { join, resolve } from "node:path";
import { check, launchChromium, runBrowserTest, startStandins } from "./harness.mjs";
import { addAccount, startHost } from "./session.mjs";

const [testhostPath, standinsPath] = process.argv.slice(2);
const root = resolve(import.meta.dirname, "../..");
const shotDir = process.env.SCREENSHOT_DIR ?? join(root, "build/screenshots");

const OVERALL_LIMIT_MS = 420_000;
const TOTP_SECRET = "JBSWY3DPEHPK3PXP";
const EMAIL = "ana@example.com";
const PASSWORD = "contraseña-maestra-1";

async function main() {
  mkdirSync(shotDir, { recursive: true });
  const standins = await startStandins(standinsPath);
  await addAccount(standins, EMAIL, PASSWORD);
  const { host, command, answerDialogs, recorded } = await startHost(testhostPath, standins);
  const { origin, token } = host;
  const headers = { "X-Testhost-Token": token, "Content-Type": "application/json" };

  const context = await launchChromium(token);
  const page = context.pages()[0] ?? (await context.newPage());
  await page.setViewportSize({ width: 1280, height: 800 });
  const pageErrors = [];
  page.on("pageerror", (err) => pageErrors.push(String(err)));
  // The tour a new vault shows has its own test; here it is skipped as soon as it appears.
  await page.addInitScript(() => new MutationObserver(() => document.querySelector("[data-tour-card] [data-action=skip]")?.click()).observe(document, { subtree: true, childList: true }));
  await page.addInitScript(() => localStorage.setItem("clipboard_clear_sec", "2"));
  /** Loads the page; the first time it signs in, later it unlocks the stored session. */
  const open = async () => {
    await page.goto(`${origin}/?label=main&token=${encodeURIComponent(token)}`, { waitUntil: "load" });
    await page.waitForFunction(() => !document.getElementById("splash"), null, { timeout: 30_000 });
    await page.waitForSelector('[data-screen="login"], [data-screen="unlock"]', { timeout: 30_000 });
    if (await page.isVisible('[data-screen="login"]')) {
      await page.fill('[data-form="login"] input[type="email"]', EMAIL);
      await page.fill('[data-form="login"] input[autocomplete="current-password"]', PASSWORD);
      await page.click('[data-form="login"] button[type="submit"]');
    } else {
      await page.fill('[data-view="idle"] input[autocomplete="current-password"]', PASSWORD);
      await page.click('[data-view="idle"] button[type="submit"]');
    }
    await page.waitForSelector('[data-screen="main"]', { timeout: 60_000 });
  };
  await open();
  check(true, "signing in opens the main window");
  await page.waitForSelector("[data-empty]");
  await page.screenshot({ path: join(shotDir, "main-empty.png") });

  const dialog = page.getByRole("dialog").and(page.locator('[data-dialog="entry"]'));
  const addEntry = async (kind, fill) => {
    await page.click('[data-tour="new-entry"]');
    await dialog.waitFor();
    await dialog.getByRole("tab").nth(["password", "note", "card", "identity"].indexOf(kind)).click();
    await fill();
    await dialog.locator('button[type="submit"]').click();
    await dialog.waitFor({ state: "detached" });
  };
  const row = (title) => page.locator("[data-entry-item]", { hasText: title });

  // The four kinds through the dialog.
  await addEntry("password", async () => {
    await dialog.locator('input[name="title"]').fill("Correo personal");
    await dialog.locator('input[name="username"]').fill("ana@example.com");
    await dialog.locator('input[name="url"]').fill("https://mail.example.com/login?session=abc");
    await dialog.locator('input[name="password"]').fill("S3cret-Login!");
    await dialog.locator('input[name="totp_secret"]').pressSequentially("jbsw y3dp ehpk 3pxp");
    check((await dialog.locator('input[name="totp_secret"]').inputValue()) === TOTP_SECRET, "the TOTP field drops spaces and upper-cases");
    await dialog.locator('input[name="tags"]').fill("personal, correo");
  });
  await addEntry("note", async () => {
    await dialog.locator('input[name="title"]').fill("Códigos de la alarma");
    await dialog.locator('textarea[name="password"]').fill("# Alarma\n- Entrada: **1234**\n- Garaje: `9876`\n> solo para casa");
    await dialog.locator('input[name="tags"]').fill("casa");
  });
  await addEntry("card", async () => {
    await dialog.locator('input[name="title"]').fill("Visa personal");
    await dialog.locator('input[name="username"]').fill("ANA GARCÍA");
    await dialog.locator('input[name="card_number"]').pressSequentially("4111 1111 1111 1111 2222");
    await dialog.locator('input[name="card_expiry"]').pressSequentially("1229");
    await dialog.locator('input[name="card_cvv"]').pressSequentially("123");
    check((await dialog.locator('input[name="card_number"]').inputValue()) === "4111111111111111", "a card number keeps its first 16 digits");
    check((await dialog.locator('input[name="card_expiry"]').inputValue()) === "12/29", "the expiry gets its slash");
  });
  await addEntry("identity", async () => {
    await dialog.locator('input[name="title"]').fill("DNI");
    await dialog.locator('input[name="username"]').fill("Ana García López");
    await dialog.locator('input[name="id_number"]').fill("12345678Z");
    await dialog.locator('input[name="birth_date"]').fill("01/02/1990");
    await dialog.locator('input[name="phone"]').fill("+34 600 000 000");
    await dialog.locator('input[name="address"]').fill("Calle Mayor 1, Madrid");
  });
  const stored = await command("get_entries", { category: null, search: "" });
  check(stored.length === 4, "four entries are stored", stored.map((e) => e.title));
  const byTitle = Object.fromEntries(stored.map((e) => [e.title, e]));
  check(byTitle["Visa personal"]?.entry_type === "card" && JSON.parse(await command("get_password", { id: byTitle["Visa personal"].id })).number === "4111111111111111",
    "the card's data is stored as JSON in the password field");
  check(byTitle["DNI"]?.entry_type === "identity" && JSON.parse(await command("get_password", { id: byTitle["DNI"].id })).id_number === "12345678Z",
    "the identity's data is stored as JSON");
  check(byTitle["Correo personal"]?.has_totp === true, "the login has its TOTP secret");
  await page.screenshot({ path: join(shotDir, "main-split.png") });

  // Detail of each kind.
  for (const [title, file] of [["Correo personal", "detail-login"], ["Códigos de la alarma", "detail-note"], ["Visa personal", "detail-card"], ["DNI", "detail-identity"]]) {
    await row(title).click();
    await page.waitForSelector(`[data-detail-title]:has-text("${title}")`);
    await page.waitForTimeout(300);
    await page.screenshot({ path: join(shotDir, `${file}.png`) });
  }
  check((await page.locator('[data-field="id_number"] [data-value]').innerText()).includes("•"), "the document number is masked in the detail");

  // TOTP against oathtool for the same secret and time.
  await row("Correo personal").click();
  await page.waitForSelector('[data-field="totp"] [data-value]');
  // Shown as "123 456", copied whole.
  await page.waitForFunction(() => /^\d{3} \d{3}$/.test(document.querySelector('[data-field="totp"] [data-value]')?.textContent ?? ""));
  let matched = false;
  for (let i = 0; i < 3 && !matched; i++) {
    const shown = (await page.locator('[data-field="totp"] [data-value]').innerText()).replace(" ", "");
    const expected = execFileSync("oathtool", ["--totp", "-b", TOTP_SECRET]).toString().trim();
    matched = shown === expected;
    if (!matched) await page.waitForTimeout(1100);
  }
  check(matched, "the TOTP code matches oathtool");

  // Copy the password; the clipboard is cleared after the preference's 2 seconds.
  await page.locator('[data-copy="password"]').click();
  await page.waitForSelector("[data-countdown]");
  const clears = async () => (await recorded("clipboard.write_text")).filter((c) => c.text_length === 0).length;
  const before = await clears();
  await page.waitForTimeout(2600);
  const after = await clears();
  check(after === before + 1, "the clipboard is cleared once after the countdown", { before, after });
  check((await page.locator("[data-countdown]").count()) === 0, "the countdown text is gone");

  // Search narrows after the typing pause.
  await page.fill('[data-tour="search"]', "visa");
  await page.waitForFunction(() => document.querySelectorAll("[data-entry-item]").length === 1);
  check((await row("Visa personal").count()) === 1, "search narrows the list to the match");
  await page.fill('[data-tour="search"]', "");
  await page.waitForFunction(() => document.querySelectorAll("[data-entry-item]").length === 4);

  // Favourites, tags, categories and the type filter.
  await row("DNI").click();
  await page.click('[data-action="favorite"]');
  await page.click('[data-sidebar-item="favorites"]');
  await page.waitForFunction(() => document.querySelectorAll("[data-entry-item]").length === 1);
  check((await row("DNI").count()) === 1, "favourites show only the favourite");
  await page.click('[data-sidebar-item="tag:casa"]');
  await page.waitForFunction(() => document.querySelectorAll("[data-entry-item]").length === 1);
  check((await row("Códigos").count()) === 1, "a tag shows its entries");
  await page.click('[data-sidebar-item="all"]');
  await page.waitForFunction(() => document.querySelectorAll("[data-entry-item]").length === 4);
  await page.click('[data-type-filter="card"]');
  check((await page.locator("[data-entry-item]").count()) === 1 && (await row("Visa").count()) === 1, "the type filter keeps cards");
  await page.click('[data-type-filter="all"]');

  // Sort orders (favourites stay first).
  const titles = () => page.locator("[data-entry-item]").evaluateAll((rows) => rows.map((r) => r.textContent));
  await page.click("[data-sort-button]");
  await page.click('[data-sort="name-desc"]');
  const desc = await titles();
  check(desc[0].includes("DNI") && desc[1].includes("Visa") && desc[4 - 1].includes("Códigos"), "name Z→A with favourites first", desc);
  await page.click("[data-sort-button]");
  await page.click('[data-sort="name-asc"]');
  const asc = await titles();
  check(asc[0].includes("DNI") && asc[1].includes("Códigos") && asc[3].includes("Visa"), "name A→Z with favourites first", asc);

  // Keyboard: arrows move the detail; Delete asks and moves the entry to the trash.
  await page.locator("body").click({ position: { x: 700, y: 700 } });
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("ArrowDown");
  check((await page.locator("[data-detail-title]").innerText()) === "Códigos de la alarma", "ArrowDown moves the detail");
  await answerDialogs(true);
  await page.keyboard.press("Delete");
  await page.waitForFunction(() => document.querySelectorAll("[data-entry-item]").length === 3);
  check((await row("Códigos").count()) === 0, "Delete moves the entry to the trash");

  // The dialog refuses to save while the secret read is pending, and after it failed: the
  // testhost holds get_password back, then fails it.
  const login = byTitle["Correo personal"];
  const fault = (body) => fetch(`${origin}/__test/command-faults`, { method: body ? "POST" : "DELETE", headers, body: body && JSON.stringify(body) });
  await fault({ command: "get_password", delay_ms: 2500 });
  await row("Correo personal").click();
  await page.click('[data-action="edit"]');
  await dialog.waitFor();
  await dialog.locator('input[name="title"]').fill("Correo personal (rápido)");
  check(await dialog.locator('button[type="submit"]').isDisabled(), "save is refused while the secret is being read");
  await dialog.locator('input[name="title"]').press("Enter");
  await page.screenshot({ path: join(shotDir, "dialog-edit-pending.png") });
  await page.waitForFunction(() => !document.querySelector('[data-dialog="entry"] button[type="submit"]')?.disabled, null, { timeout: 15_000 });
  check((await dialog.locator('input[name="password"]').inputValue()) === "S3cret-Login!", "the stored password fills the form once read");
  check((await command("get_entries", { category: null, search: "" })).some((e) => e.title === "Correo personal"), "Enter while reading saved nothing");
  await page.keyboard.press("Escape");
  await dialog.waitFor({ state: "detached" });
  await fault({ command: "get_password", error: "lectura fallida" });
  await page.click('[data-action="edit"]');
  await dialog.waitFor();
  await page.waitForSelector('[data-dialog="entry"] [role="alert"]');
  check((await dialog.locator('[role="alert"]').innerText()).includes("lectura fallida"), "the failed read is shown in the dialog");
  await dialog.locator('input[name="title"]').fill("Correo personal (editado)");
  check(await dialog.locator('button[type="submit"]').isDisabled(), "save is refused after the secret read failed");
  await dialog.locator('input[name="title"]').press("Enter");
  await page.keyboard.press("Escape");
  await dialog.waitFor({ state: "detached" });
  await fault(null);
  check((await command("get_password", { id: login.id })) === "S3cret-Login!", "the stored password is intact");

  // Opening the address goes to the system browser exactly as stored, for web addresses only.
  await row("Correo personal").click();
  await page.click('[data-action="open-url"]');
  await page.waitForTimeout(300);
  const opened = (await recorded("opener.open_url")).map((c) => c.url);
  check(JSON.stringify(opened) === JSON.stringify(["https://mail.example.com/login?session=abc"]), "the address opens in the system browser", opened);

  // The icon service heard only the host of the login's address, never its path or query.
  const iconQueries = (await standins.testRoute("GET", "requests?path=/favicons")).map((r) => r.query);
  check(iconQueries.length > 0 && iconQueries.every((q) => /^domain=mail\.example\.com&sz=\d+$/.test(q)),
    "the icon service is told only the host", iconQueries);

  // Turning the login into a note keeps its password in the history.
  const kindChange = await command("add_entry", { entry: { title: "Antiguo", username: "u", password: "clave-antigua", url: "", notes: "", category: "General" } });
  await page.fill('[data-tour="search"]', "Antiguo");
  await page.waitForFunction(() => document.querySelectorAll("[data-entry-item]").length === 1);
  await row("Antiguo").click();
  await page.click('[data-action="edit"]');
  await dialog.waitFor();
  await page.waitForFunction(() => !document.querySelector('[data-dialog="entry"] button[type="submit"]')?.disabled);
  await dialog.getByRole("tab").nth(1).click();
  // The change of a stored entry's kind is said first, then confirmed.
  await dialog.locator('[data-notice="kind-change"] [data-action="change-kind"]').click();
  await dialog.locator('textarea[name="password"]').fill("ahora una nota");
  await dialog.locator('button[type="submit"]').click();
  await dialog.waitFor({ state: "detached" });
  const history = await command("get_password_history", { id: kindChange });
  const archived = await Promise.all(history.map((h) => command("get_history_password", { historyId: h.id, entryId: kindChange })));
  check(archived.includes("clave-antigua"), "a login turned into a note keeps its password in the history", archived);
  await command("delete_entry", { id: kindChange });
  await page.fill('[data-tour="search"]', "");
  await page.waitForFunction(() => document.querySelectorAll("[data-entry-item]").length === 3);

  // Bulk move and delete: one change per entry, then one reload.
  const sent = [];
  const countCommands = (req) => {
    const body = req.postDataJSON?.();
    if (body?.cmd) sent.push(body.cmd);
  };
  page.on("request", countCommands);
  await page.click("[data-select-mode]");
  await row("Visa personal").click();
  await row("DNI").click();
  await page.locator("[data-selection-bar] button").first().click();
  await page.selectOption('select[name="move_target"]', "General");
  await page.click('[data-action="move-apply"]');
  await page.waitForSelector("[data-selection-bar]", { state: "detached" });
  await page.waitForTimeout(500);
  const moved = sent.splice(0);
  check(moved.filter((c) => c === "move_entry_category").length === 2 && moved.filter((c) => c === "get_entries").length === 1,
    "a bulk move is one change per entry, then one reload", moved);
  await page.click("[data-select-mode]");
  await row("Visa personal").click();
  await row("DNI").click();
  await answerDialogs(true);
  await page.locator("[data-selection-bar] button").nth(1).click();
  await page.waitForFunction(() => document.querySelectorAll("[data-entry-item]").length === 1);
  await page.waitForTimeout(500);
  page.off("request", countCommands);
  check(sent.filter((c) => c === "delete_entry").length === 2 && sent.filter((c) => c === "get_entries").length === 1
    && sent.filter((c) => c === "vault_health").length <= 1, "a bulk delete is one change per entry, then one reload", sent);
  const left = await command("get_entries", { category: null, search: "" });
  check(left.length === 1 && left[0].title === "Correo personal", "bulk delete moves the ticked entries to the trash", left.map((e) => e.title));

  // The dialog for a new entry, for the screenshot.
  await page.click('[data-tour="new-entry"]');
  await dialog.waitFor();
  await dialog.locator('input[name="title"]').fill("Banco");
  await dialog.locator('input[name="password"]').fill("Tr0ub4dor&3-horse");
  await page.waitForSelector("[data-strength]");
  await page.screenshot({ path: join(shotDir, "dialog-new.png") });
  await page.keyboard.press("Escape");

  // The grid view: a card copies the password and shows its countdown; its menu opens on a
  // right click.
  await page.click('[data-view="grid"]');
  const card = page.locator("[data-entry-card]").first();
  await card.waitFor();
  await card.locator('[data-copy="password"]').click();
  await page.waitForFunction(() => /✓/.test(document.querySelector('[data-entry-card] [data-copy="password"]')?.textContent ?? ""));
  check(/\d+s/.test(await card.locator('[data-copy="password"]').innerText()), "a card's copy shows the clearing countdown");
  await card.click({ button: "right" });
  await page.waitForSelector("[data-context-menu]");
  await page.screenshot({ path: join(shotDir, "main-grid.png") });
  await page.keyboard.press("Escape");
  await page.waitForSelector("[data-context-menu]", { state: "detached" });
  await page.click('[data-view="split"]');

  // 10 000 entries: the page opens on them and a search narrows them. This step is about the
  // page: a refused listing ends each sync pass at once instead of uploading them one by one.
  const noSync = await standins.testRoute("POST", "faults", { method: "GET", path: "/rest/v1/vault_entries", status: 503, body: "{}" });
  await command("import_entries_csv", {
    content: "title,username,password,url,notes,category,type,tags\n" +
      Array.from({ length: 10_000 }, (_, i) => `Cuenta ${String(i).padStart(5, "0")},user${i},pw${i},https://s${i}.example.com,,Bulk,password,`).join("\n"),
  });
  let started = Date.now();
  const all = await command("get_entries", { category: null, search: "" });
  console.log(`(10 000 entries: the list command answered ${all.length} in ${Date.now() - started} ms)`);
  started = Date.now();
  const timings = [];
  const timer = (req) => {
    const body = req.postDataJSON?.();
    if (body?.cmd) timings.push(`${body.cmd} ${Date.now() - started}ms`);
  };
  page.on("requestfinished", timer);
  await open();
  await page.waitForFunction(() => document.querySelectorAll("[data-entry-item]").length > 5, null, { timeout: 150_000 });
  console.log(`(the page drew its first rows ${Date.now() - started} ms after loading; ${timings.join(", ")})`);
  page.off("requestfinished", timer);
  const drawn = await page.locator("[data-entry-item]").count();
  check(drawn < 200, "only the rows in view are drawn", drawn);
  await page.fill('[data-tour="search"]', "Cuenta 09999");
  await page.waitForFunction(() => document.querySelectorAll("[data-entry-item]").length === 1, null, { timeout: 20_000 });
  check(true, "a search over 10 000 entries narrows to the match");
  await page.click('[data-view="list"]');
  await page.waitForFunction(() => document.querySelectorAll("[data-entry-item]").length === 1);
  await page.screenshot({ path: join(shotDir, "main-list.png") });
  // The widest badge must sit on the health button's corner without covering its label.
  const badge = await page.evaluate(() => {
    const shown = document.querySelector("[data-health-badge]");
    if (!shown) return null;
    const label = document.createRange();
    label.setStart(shown.parentElement, 0);
    label.setEndBefore(shown);
    const a = label.getBoundingClientRect(), b = shown.getBoundingClientRect();
    const across = Math.min(a.right, b.right) - Math.max(a.left, b.left);
    const down = Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top);
    return { text: shown.textContent, overlap: across > 0 && down > 0 ? across : 0 };
  });
  check(badge?.text === "99+" && badge.overlap === 0, "the health badge leaves its button's label uncovered", badge);
  await standins.testRoute("DELETE", `faults?id=${noSync.id}`);

  check(pageErrors.length === 0, "the page raised no errors", pageErrors);
}

await runBrowserTest(main, OVERALL_LIMIT_MS);
