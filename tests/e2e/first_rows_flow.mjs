// Browser test of the unlock of a vault larger than the window, in Chromium against the testhost
// over the stand-ins, typed and clicked:
// - the main window is drawn with the rows that fit it while the rest of the list is still on
//   its way (held back here by the testhost), and those rows are the ones the whole list shows
//   first: favourites first, then the titles as the page itself orders them (punctuation, then
//   digits, then letters, accented letters beside their base letter), which is not the order of
//   the native list;
// - the rest follows without moving the rows on screen, and the list then holds every entry;
// - a search typed afterwards narrows the whole list.
//
// Usage: node tests/e2e/first_rows_flow.mjs <tolvarium-testhost> <tolvarium-standins>

import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { check, runBrowserTest, settled, startStandins } from "./harness.mjs";
import { addAccount, signedInPage, startHost } from "./session.mjs";
import { shotDir } from "./suite_files.mjs";

const [testhostPath, standinsPath] = process.argv.slice(2);
const EMAIL = "lucia@example.com";
const MASTER = "contraseña-maestra-1";
const NUMBERED = 400;
const REST_HELD_MS = 6_000;
const LEADING = ["_nota", "1Banco", "Ábaco", "árbol", "banco", "Banco"];
const EXPECTED_FIRST = ["Zorro", ...LEADING];

async function main() {
  mkdirSync(shotDir, { recursive: true });
  const standins = await startStandins(standinsPath);
  await addAccount(standins, EMAIL, MASTER);
  const { host, command } = await startHost(testhostPath, standins);
  const { page, pageErrors } = await signedInPage(host, EMAIL, MASTER);
  const testRoute = (path, body, method = "POST") =>
    fetch(`${host.origin}/__test/${path}`, {
      method, headers: { "X-Testhost-Token": host.token, "Content-Type": "application/json" }, body: body && JSON.stringify(body),
    });

  const titles = [...LEADING, "Zorro", ...Array.from({ length: NUMBERED }, (_, i) => `Entrada ${String(i).padStart(3, "0")}`)];
  const added = await command("import_entries", { entries: JSON.stringify(titles.map((title) => ({ title, username: "lucia", password: "pw" }))) });
  check(added === titles.length, "the vault holds every entry", added);
  const zorro = (await command("get_entries", { search: "Zorro" }))[0];
  await command("toggle_favorite", { id: zorro.id });

  // The rows drawn now, the height the list is laid out for, and how many rows that height holds.
  const probe = () =>
    page.evaluate(() => {
      const rows = [...document.querySelectorAll("[data-entry-item]")];
      const column = rows[0]?.closest('div[style*="position: relative"]');
      const byTop = rows
        .map((row) => ({ top: row.getBoundingClientRect().top, title: row.querySelector("[data-entry-title]")?.textContent ?? row.textContent }))
        .sort((a, b) => a.top - b.top);
      return { shown: byTop.map((r) => r.title), laidOut: column ? parseFloat(column.style.height) : 0 };
    });

  // 1. Locked and unlocked again with the rest of the list held back.
  await testRoute("command-faults", { command: "get_entries_rest", delay_ms: REST_HELD_MS });
  await page.reload({ waitUntil: "load" });
  await page.locator('[data-view="idle"] input[autocomplete="current-password"]').fill(MASTER);
  const unlocked = Date.now();
  await page.keyboard.press("Enter");
  await page.waitForSelector("[data-entry-item]", { timeout: 60_000 });
  const first = await probe();
  const drawnAfter = Date.now() - unlocked;
  await page.screenshot({ path: join(shotDir, "first-rows-before-the-rest-es.png") });
  const rowHeight = await page.evaluate(() => document.querySelector("[data-entry-item]")?.closest('[style*="position: absolute"]')?.getBoundingClientRect().height ?? 0);
  const fitting = Math.ceil((await page.evaluate(() => window.innerHeight)) / 40) + 4;
  check(drawnAfter < REST_HELD_MS, "the main window is drawn before the rest of the list arrives", `${drawnAfter} ms`);
  check(first.laidOut > 0 && first.laidOut <= fitting * rowHeight, "the list drawn first holds only the rows that fit the window",
        { laidOut: first.laidOut, fitting, rowHeight });
  check(EXPECTED_FIRST.every((t, i) => first.shown[i]?.includes(t)), "the rows drawn first are the ones the whole list shows first",
        first.shown.slice(0, EXPECTED_FIRST.length));

  // 2. The rest arrives: every entry is in the list and the rows on screen stayed where they were.
  const whole = await settled(probe, (now) => now.laidOut >= titles.length * rowHeight, REST_HELD_MS + 20_000);
  check(whole.laidOut === titles.length * rowHeight, "the list then holds every entry", whole.laidOut);
  check(JSON.stringify(whole.shown.slice(0, EXPECTED_FIRST.length)) === JSON.stringify(first.shown.slice(0, EXPECTED_FIRST.length)),
        "the rows on screen did not move when the rest arrived", { before: first.shown.slice(0, 8), after: whole.shown.slice(0, 8) });
  await page.screenshot({ path: join(shotDir, "first-rows-whole-list-es.png") });
  await testRoute("command-faults", undefined, "DELETE");

  // 3. A search narrows the whole list, the rows of the rest included.
  await page.locator('[data-tour="search"]').fill("Entrada 39");
  const narrowed = await settled(probe, (now) => now.laidOut === 10 * rowHeight);
  check(narrowed.laidOut === 10 * rowHeight && narrowed.shown.every((t) => t.includes("Entrada 39")), "a search narrows the whole list",
        narrowed.shown);
  check(pageErrors.length === 0, "the page raised no error", pageErrors);
}

runBrowserTest(main, 240_000);
