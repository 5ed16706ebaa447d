// Browser test of what the open window keeps when another device changes the account, against
// two testhosts and the stand-ins: a background pass that brings a new entry leaves the list's
// search, category, type filter, order and the entry shown as they were; a reload after a pass
// that answers only after an entry was deleted does not put the entry back; a profile read that
// answers late leaves a display name being typed alone. The late answers are held back by the
// test (the request is answered by the program at once, the answer delivered later).
// Screenshots in Spanish and English go to build/screenshots/.
//
// Usage: node tests/e2e/list_through_sync.mjs <tolvarium-testhost> <tolvarium-standins>

import { mkdirSync } from "node:fs";
import { join, resolve } from "node:path";
import { check, runBrowserTest, settled, startStandins } from "./harness.mjs";
import { addAccount, signedInPage, startHost } from "./session.mjs";

const [testhostPath, standinsPath] = process.argv.slice(2);
const root = resolve(import.meta.dirname, "../..");
const shotDir = process.env.SCREENSHOT_DIR ?? join(root, "build/screenshots");
const WAIT = { timeout: 20_000 };
const EMAIL = "lucia@example.com";
const MASTER = "contraseña-maestra-1";
const PERIOD_MS = 3000;

const entry = (title, category) => ({
  title, username: `u-${title}`, password: `pw-${title}`, url: "", notes: "", category,
});

/** Holds back the answer of the next call of `cmd` the page makes: the program answers at once,
 *  the page gets the answer only on `release()`. */
function holdNextAnswer(page, cmd) {
  let release;
  const released = new Promise((r) => (release = r));
  let heldResolve;
  const held = new Promise((r) => (heldResolve = r));
  let armed = true;
  const handler = async (route) => {
    const body = route.request().postDataJSON();
    if (!armed || body?.cmd !== cmd) return route.continue();
    armed = false;
    const response = await route.fetch();
    heldResolve();
    await released;
    await route.fulfill({ response });
  };
  return {
    start: () => page.route("**/__ipc/main", handler),
    held,
    release: async () => {
      release();
      await page.waitForTimeout(800);
      await page.unroute("**/__ipc/main", handler);
    },
  };
}

async function main() {
  mkdirSync(shotDir, { recursive: true });
  const standins = await startStandins(standinsPath);
  const account = await addAccount(standins, EMAIL, MASTER);

  const other = await startHost(testhostPath, standins);
  await other.command("cloud_login", { email: EMAIL, password: MASTER });
  for (const [title, category] of [["Banco Norte", "Finanzas"], ["Banco Sur", "General"], ["Correo", "General"], ["Recibos", "Finanzas"]]) {
    await other.command("add_entry", { entry: entry(title, category) });
  }
  await other.command("trigger_sync");

  const device = await startHost(testhostPath, standins, { TOLVARIUM_TEST_SYNC_PERIOD_MS: String(PERIOD_MS) });
  const { page, pageErrors } = await signedInPage(device.host, EMAIL, MASTER);
  const titles = () => page.locator("[data-entry-item] [data-entry-title]").evaluateAll((rows) => rows.map((r) => r.textContent));
  await settled(titles, (list) => list.length === 4, 10_000);

  // Narrowed by category and search, with a type filter, an order and an entry shown.
  await page.locator('[data-sidebar-item="category:Finanzas"]').click();
  await page.fill('input[type="search"]', "Banco");
  const narrowed = await settled(titles, (list) => list.length === 1 && list[0] === "Banco Norte");
  check(JSON.stringify(narrowed) === JSON.stringify(["Banco Norte"]), "the category and the search narrow the list to one entry", narrowed);
  await page.click('[data-type-filter="password"]');
  await page.click("[data-sort-button]");
  await page.click('[data-sort="name-desc"]');
  await page.locator("[data-entry-item]", { hasText: "Banco Norte" }).click();
  await page.waitForSelector("[data-detail-title]", WAIT);

  // The other device adds two entries; one belongs in the narrowed list.
  const synced = page.waitForResponse((r) => r.url().endsWith("/__ipc/main") && r.request().postDataJSON()?.cmd === "get_entries", { timeout: 4 * PERIOD_MS + 10_000 });
  await other.command("add_entry", { entry: entry("Banco Este", "General") });
  await other.command("add_entry", { entry: entry("Banco Oeste", "Finanzas") });
  await other.command("trigger_sync");
  await synced;
  const after = await settled(titles, (list) => list.includes("Banco Oeste"), 3 * PERIOD_MS);
  check(JSON.stringify(after) === JSON.stringify(["Banco Oeste", "Banco Norte"]),
    "a pass that brings new entries keeps the search, the category, the type filter and the order", after);
  check((await page.inputValue('input[type="search"]')) === "Banco", "the search box still reads what was typed");
  check((await page.textContent("[data-detail-title]")) === "Banco Norte", "and the entry shown stays shown");
  await page.screenshot({ path: join(shotDir, "sync-kept-search-es.png") });

  // A reload asked by a pass answers only after an entry was deleted here: the entry stays gone.
  await page.fill('input[type="search"]', "");
  await page.locator('[data-sidebar-item="all"]').click();
  await page.click('[data-type-filter="all"]');
  await settled(titles, (list) => list.length === 6);
  const late = holdNextAnswer(page, "get_entries");
  await late.start();
  await other.command("add_entry", { entry: entry("Nube", "General") });
  await other.command("trigger_sync");
  await Promise.race([late.held, page.waitForTimeout(4 * PERIOD_MS + 10_000)]);
  await page.locator("[data-entry-item]", { hasText: "Correo" }).click();
  await page.waitForFunction(() => document.querySelector("[data-detail-title]")?.textContent === "Correo", null, WAIT);
  await device.answerDialogs(true);
  await page.click('[data-detail] [data-action="delete"]');
  const gone = await settled(titles, (list) => !list.includes("Correo"));
  check(!gone.includes("Correo"), "the deleted entry leaves the list", gone);
  await late.release();
  const shownAfter = await titles();
  check(!shownAfter.includes("Correo"), "a reload answering after the delete does not put the entry back", shownAfter);

  // A late profile answer does not overwrite the display name being typed.
  // The account's name, changed elsewhere after this window read it.
  await standins.testRoute("POST", "tables/user_profiles", [{ id: account.id, display_name: "Lucía Remota" }]);
  const profile = holdNextAnswer(page, "cloud_fetch_profile");
  await profile.start();
  await page.click('[data-action="lock"]');
  await page.fill('[data-view="idle"] input[autocomplete="current-password"]', MASTER);
  await page.press('[data-view="idle"] input[autocomplete="current-password"]', "Enter");
  await page.waitForSelector('[data-screen="main"]', WAIT);
  await Promise.race([profile.held, page.waitForTimeout(10_000)]);
  await page.locator('button[data-tour="settings"]').click();
  const nameField = page.locator('input[name="display_name"]');
  await nameField.fill("Lucía Local");
  await profile.release();
  const typed = await nameField.inputValue();
  check(typed === "Lucía Local", "a late profile answer leaves the name being typed", typed);
  await page.screenshot({ path: join(shotDir, "profile-name-typed-es.png") });
  await page.keyboard.press("Escape");

  // The same list in English.
  await page.evaluate(() => localStorage.setItem("tolvarium_lang", "en"));
  await page.reload({ waitUntil: "load" });
  await page.fill('[data-view="idle"] input[autocomplete="current-password"]', MASTER);
  await page.press('[data-view="idle"] input[autocomplete="current-password"]', "Enter");
  await page.waitForSelector('[data-screen="main"]', WAIT);
  await page.locator('[data-sidebar-item="category:Finanzas"]').click();
  await page.fill('input[type="search"]', "Banco");
  await settled(titles, (list) => list.length === 2);
  await page.screenshot({ path: join(shotDir, "sync-kept-search-en.png") });

  check(pageErrors.length === 0, "no page errors", pageErrors);
}

await runBrowserTest(main, 300_000);
