// Browser test of the ways out the page offers, against the testhost and the stand-ins: the
// browser sign-in's overlay has "Cancelar", which ends the wait at once (natively too) and
// leaves a next attempt free; a screen whose module failed to load is loaded again by
// "Reintentar"; screen protection the desktop refuses when the main window opens is told once, in
// the access log and the security tab, instead of being swallowed; a bulk move in which one move
// fails names how many entries were not moved and why. Screenshots in both languages go to
// build/screenshots/.
//
// Usage: node tests/e2e/dead_ends_flow.mjs <tolvarium-testhost> <tolvarium-standins>

import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { check, launchChromium, runBrowserTest, settled, startStandins } from "./harness.mjs";
import { addAccount, chooseLanguage, startHost } from "./session.mjs";
import { en, es, root, shotDir } from "./suite_files.mjs";

const [testhostPath, standinsPath] = process.argv.slice(2);
const WAIT = { timeout: 20_000 };
const EMAIL = "nuria@example.com";
const MASTER = "contraseña-maestra-1";
const REFUSAL = "Este escritorio no permite ocultar la ventana en las capturas de pantalla.";
const NOT_FOUND = "Entrada no encontrada";

async function main() {
  mkdirSync(shotDir, { recursive: true });
  const standins = await startStandins(standinsPath);
  await addAccount(standins, EMAIL, MASTER);
  const { host, command } = await startHost(testhostPath, standins);
  const headers = { "X-Testhost-Token": host.token, "Content-Type": "application/json" };
  const testRoute = (route, body) => fetch(`${host.origin}/__test/${route}`, { method: body ? "POST" : "DELETE", headers, body: body && JSON.stringify(body) });
  const context = await launchChromium(host.token);
  const pageErrors = [];
  const openPage = async (language) => {
    const page = await context.newPage();
    await page.setViewportSize({ width: 1280, height: 800 });
    page.on("pageerror", (err) => pageErrors.push(String(err)));
    await page.addInitScript((lang) => localStorage.setItem("tolvarium_lang", lang), language);
    return page;
  };
  const address = `${host.origin}/?label=main&token=${encodeURIComponent(host.token)}`;

  // --- "Reintentar" after the sign-in screen's module failed to load ---------------------------
  for (const [language, words] of [["es", es], ["en", en]]) {
    const page = await openPage(language);
    let refused = 0;
    await page.route(/\/assets\/LoginScreen-[^/]*\.js$/, (route) => (refused++ === 0 ? route.abort() : route.continue()));
    await page.goto(address, { waitUntil: "load" });
    await page.waitForSelector('[data-screen="error"]', WAIT);
    await page.screenshot({ path: join(shotDir, `dead-ends-module-failed-${language}.png`) });
    await page.getByRole("button", { name: words.errorBoundary.retry }).click();
    const drawn = await settled(() => page.locator('[data-form="login"]').count(), (n) => n === 1, 5_000);
    check(drawn === 1, `(${language}) "Reintentar" loads the sign-in screen again`, drawn);
    await page.close();
  }

  // --- The browser sign-in's overlay ------------------------------------------------------------
  const page = await openPage("es");
  await page.goto(address, { waitUntil: "load" });
  await page.waitForSelector('[data-form="login"]', WAIT);
  const google = page.getByRole("button", { name: "Google" });
  const overlay = page.locator('[data-overlay="oauth"]');
  await google.click();
  await overlay.waitFor(WAIT);
  await page.screenshot({ path: join(shotDir, "dead-ends-oauth-waiting.png") });
  const cancel = overlay.getByRole("button", { name: es.common.cancel });
  check((await cancel.count()) === 1, "the overlay offers Cancelar");
  if ((await cancel.count()) === 1) {
    await cancel.click();
    const left = await settled(() => overlay.count(), (n) => n === 0, 2_000);
    check(left === 0 && (await google.isEnabled()), "Cancelar ends the wait at once and the sign-in screen is usable", left);
    check((await page.locator('[data-form="login"] p.text-red').count()) === 0, "with no error shown");
    const started = Date.now();
    const ended = await host.ipc("cloud_oauth_await", {});
    check(!ended.ok && Date.now() - started < 5_000, "natively the cancelled attempt waits for nothing any more", ended);
    // A new attempt waits again, as the first did.
    await google.click();
    await overlay.waitFor(WAIT);
    await page.waitForTimeout(1_000);
    check((await overlay.count()) === 1, "a next attempt waits for the browser again");
    await overlay.getByRole("button", { name: es.common.cancel }).click();
    await overlay.waitFor({ state: "detached", timeout: 2_000 });
  }

  // --- Screen protection the desktop refuses when the main window opens -----------------------
  await testRoute("platform-failures", { call: "window.set_content_protection", error: REFUSAL });
  await page.evaluate(() => localStorage.setItem("screen_protection", "true"));
  await page.fill('[data-form="login"] input[type="email"]', EMAIL);
  await page.fill('[data-form="login"] input[autocomplete="current-password"]', MASTER);
  await page.click('[data-form="login"] button[type="submit"]');
  await page.waitForSelector('[data-screen="main"]', { timeout: 60_000 });
  const skip = page.locator("[data-tour-card] [data-action=skip]");
  await skip.waitFor({ timeout: 5_000 }).then(() => skip.click(), () => {});
  const refusals = async () => (await command("get_access_log", { limit: 50 })).filter((row) => row.event_type === "content_protection_refused");
  const logged = await settled(refusals, (rows) => rows.length > 0, 5_000);
  check(logged.length === 1 && logged[0].detail === REFUSAL, "the refusal is in the access log, once", logged);
  check((await settled(() => page.evaluate(() => localStorage.getItem("screen_protection")), (v) => v === "false", 5_000)) === "false",
    "the preference is off, as the desktop answered");
  const settings = page.locator('[data-panel="settings"]');
  await page.locator(`button[title="${es.mainWindow.settings}"]`).click();
  await settings.locator('[data-tab="seguridad"]').click();
  const told = await settled(() => settings.locator('[data-message="screen-protection"]').textContent().catch(() => null), (t) => t !== null, 5_000);
  check(told === REFUSAL, "the security tab tells the refusal", told);
  check((await settings.locator("[data-action=screen-protection]").textContent()) === es.settings.security.screenDisabled, "and shows the protection off");
  await page.screenshot({ path: join(shotDir, "dead-ends-protection-refused.png") });
  await page.keyboard.press("Escape");
  const audit = page.locator('[data-panel="audit"]');
  await page.locator(`button[title="${es.mainWindow.auditTitle}"]`).click();
  await audit.locator('[data-log-row="content_protection_refused"]').waitFor(WAIT);
  check((await audit.locator('[data-log-row="content_protection_refused"]').count()) === 1, "the access-log panel shows it once");
  await page.keyboard.press("Escape");
  // Locked and opened again (reading the entries of the bulk move below, added meanwhile), the
  // window does not ask (and is not refused) a second time.
  const ids = {};
  for (const [title, category] of [["Banco", "General"], ["Correo", "General"], ["Tienda", "General"], ["Nómina", "Trabajo"]]) {
    ids[title] = await command("add_entry", { entry: { title, username: "nuria", password: `clave-${title}`, url: "", notes: "", category } });
  }
  await page.locator('[data-action="lock"]').click();
  await page.fill('[data-view="idle"] input[autocomplete="current-password"]', MASTER);
  await page.click('[data-view="idle"] button[type="submit"]');
  await page.waitForSelector('[data-screen="main"]', { timeout: 60_000 });
  await page.waitForTimeout(1_000);
  check((await refusals()).length === 1, "opening the window again adds no second refusal");

  // --- A bulk move in which one move fails ----------------------------------------------------
  await page.click('[data-sidebar-item="all"]');
  await page.waitForFunction(() => document.querySelectorAll("[data-entry-item]").length === 4, null, WAIT);
  await testRoute("command-faults", { command: "move_entry_category", args: { id: ids.Correo }, error: NOT_FOUND });
  await page.click("[data-select-mode]");
  for (const title of ["Banco", "Correo", "Tienda"]) await page.locator("[data-entry-item]", { hasText: title }).click();
  await page.locator("[data-selection-bar] button", { hasText: es.mainWindow.move }).click();
  await page.selectOption('select[name="move_target"]', "Trabajo");
  await page.click('[data-action="move-apply"]');
  const failures = page.locator("[data-bulk-failures]");
  const shown = await settled(() => failures.innerText().catch(() => ""), (text) => text !== "", 5_000);
  check(shown.includes(es.mainWindow.bulkMoveFailed_one.replace("{{count}}", "1")) && shown.includes("Correo") && shown.includes(NOT_FOUND)
    && !shown.includes("Banco") && !shown.includes("Tienda"), "the failed move is named with how many and why", shown);
  const categories = Object.fromEntries((await command("get_entries", { category: null, search: "" })).map((e) => [e.title, e.category]));
  check(categories.Banco === "Trabajo" && categories.Tienda === "Trabajo" && categories.Correo === "General", "the other moves went through", categories);
  await page.screenshot({ path: join(shotDir, "dead-ends-bulk-move-failed.png") });
  await testRoute("command-faults");
  // The same message in English, the native reason with it.
  await chooseLanguage(page, "en", en.settings.title, es.mainWindow.settings);
  await page.keyboard.press("Escape");
  await settings.waitFor({ state: "detached" });
  const english = await failures.innerText();
  check(english.includes(en.mainWindow.bulkMoveFailed_one.replace("{{count}}", "1")) && english.includes(en.native.entryNotFound),
    "in English the failure and its reason read in English", english);
  await page.screenshot({ path: join(shotDir, "dead-ends-bulk-move-failed-en.png") });

  check(pageErrors.length === 0, "no script errors on the pages", pageErrors);
}

await runBrowserTest(main, 300_000);
