// Browser test of the quick-access window and the update prompt, in Chromium against the
// testhost over the stand-ins, whose update feed offers a signed package: the prompt never over
// the sign-in or the unlock screen, over the main window only once nothing was typed for a few
// seconds, and "Más tarde" hiding it for the run and holding that version for a day; the
// quick-access window finding entries by typing, arrows and Enter copying, never fetching the
// main window's code, and showing nothing from before once the vault is locked; the prompt over
// the main window downloading and installing the package, ready as soon as the install answers
// even when its last progress message never came. Screenshots of both go to the screenshot folder.
//
// Usage: node tests/e2e/quick_access_update.mjs <tolvarium-testhost> <tolvarium-standins>

import { mkdirSync, readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { check, launchChromium, runBrowserTest, settled, startStandins, startTesthost } from "./harness.mjs";
import { addAccount } from "./session.mjs";

const [testhostPath, standinsPath] = process.argv.slice(2);
const shotDir = process.env.SCREENSHOT_DIR ?? resolve(import.meta.dirname, "../../build/screenshots");
const WAIT = { timeout: 30_000 };
const EMAIL = "ana@example.com";
const PASSWORD = "contraseña-maestra-1";
const LOCKED_TEXT = "Vault bloqueado. Desblóquealo desde la app principal.";
const es = JSON.parse(readFileSync(resolve(import.meta.dirname, "../../ui/src/i18n/es.json"), "utf8"));
const en = JSON.parse(readFileSync(resolve(import.meta.dirname, "../../ui/src/i18n/en.json"), "utf8"));
/** The check's delay, the quiet time the prompt waits for, and a margin. */
const PROMPT_DUE_MS = 3000 + 4000 + 2000;
const DAY_MS = 24 * 60 * 60 * 1000;

/** What the page's clipboard holds once it holds `expected`, or what it held last when the bound
 *  passed: the page marks a copy as done once it has asked for the write, and under load the
 *  clipboard can take a moment longer to answer with the new text. */
const clipboardOnceItHolds = (page, expected) =>
  settled(() => page.evaluate(() => navigator.clipboard.readText()).catch((err) => `(unreadable: ${err.message})`), (held) => held === expected);

async function main() {
  mkdirSync(shotDir, { recursive: true });
  const standins = await startStandins(standinsPath, { TOLVARIUM_STANDINS_FEED_VERSION: "1.0.7" });
  await addAccount(standins, EMAIL, PASSWORD);
  await standins.testRoute("POST", "feed", { notes: "Acceso rápido más ágil.\nCorrecciones de sincronización." });
  const feed = await standins.testRoute("GET", "feed");
  const host = await startTesthost(testhostPath, {
    ...standins.env,
    TOLVARIUM_UPDATE_URL: feed.manifest_url,
    TOLVARIUM_UPDATE_PUBKEY: feed.pubkey,
    TOLVARIUM_UPDATE_TOKEN: feed.token,
  });

  const context = await launchChromium(host.token);
  await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: host.origin });
  await context.addInitScript(() => localStorage.setItem("tolvarium_lang", "es"));
  const main = context.pages()[0] ?? (await context.newPage());
  const pageErrors = [];
  main.on("pageerror", (err) => pageErrors.push(String(err)));
  // The tour a new vault shows has its own test; here it is skipped as soon as it appears.
  await main.addInitScript(() => new MutationObserver(() => document.querySelector("[data-tour-card] [data-action=skip]")?.click()).observe(document, { subtree: true, childList: true }));
  const mainScripts = new Set();
  main.on("request", (req) => req.resourceType() === "script" && mainScripts.add(new URL(req.url()).pathname));
  const mainUrl = `${host.origin}/?label=main&token=${encodeURIComponent(host.token)}`;
  const updateDialog = main.getByRole("dialog", { name: es.update.available });

  // Never over the sign-in: the check has answered long before the person is in the vault.
  await main.goto(mainUrl, { waitUntil: "load" });
  await main.waitForSelector('[data-screen="login"]', WAIT);
  await main.waitForTimeout(PROMPT_DUE_MS);
  check((await updateDialog.count()) === 0, "the prompt never covers the sign-in screen");
  await main.screenshot({ path: join(shotDir, "update-not-over-login-es.png") });

  // In the main window it waits while the person types, then comes with the version and notes.
  // Keys are pressed from the sign-in on, every 0.7 s (Shift: a key that changes nothing), for
  // 8 s of the main window.
  await main.fill('[data-form="login"] input[type="email"]', EMAIL);
  await main.fill('[data-form="login"] input[autocomplete="current-password"]', PASSWORD);
  await main.press('[data-form="login"] input[autocomplete="current-password"]', "Enter");
  let shownWhileTyping = 0;
  let typedInMain = 0;
  while (typedInMain < 8000) {
    await main.keyboard.press("Shift");
    await main.waitForTimeout(700);
    if ((await main.locator('[data-screen="main"]').count()) === 0) continue;
    typedInMain += 700;
    shownWhileTyping += await updateDialog.count();
  }
  check(shownWhileTyping === 0, "it does not come while the person types", shownWhileTyping);
  await updateDialog.waitFor(WAIT);
  check(true, "it comes over the main window a few seconds after the typing stopped");
  check((await updateDialog.getAttribute("aria-modal")) === "true", "as a modal dialog");
  check((await updateDialog.locator("[data-update-version]").textContent()) === feed.version, "naming the new version");
  const notes = await updateDialog.locator("[data-update-notes]").innerText();
  check(notes.includes("Acceso rápido más ágil.\nCorrecciones de sincronización."), "and showing the notes with their line breaks", notes);
  await main.screenshot({ path: join(shotDir, "update-main-quiet-es.png") });
  await updateDialog.locator('[data-action="later"]').click();
  await main.waitForTimeout(4000);
  check((await updateDialog.count()) === 0, "\"Más tarde\" hides the prompt for the run");
  const add = async (title, username, password, entryType = "password") => {
    const added = await host.ipc("add_entry", {
      entry: { title, username, password, url: "", notes: "", category: "General", entry_type: entryType },
    });
    if (!added.ok) throw new Error(`add_entry ${title}: ${added.error}`);
  };
  await add("Banco Central", "ana@example.com", "s3creta-banco");
  await add("Correo", "ana", "s3creta-correo");
  await add("Visa", "", JSON.stringify({ number: "4111 1111 1111 1111", expiry: "12/30", cvv: "123" }), "card");
  await add("Receta", "", "harina y agua", "note");

  // The quick-access window.
  const quick = await context.newPage();
  await quick.setViewportSize({ width: 480, height: 580 });
  quick.on("pageerror", (err) => pageErrors.push(String(err)));
  const quickScripts = new Set();
  quick.on("request", (req) => req.resourceType() === "script" && quickScripts.add(new URL(req.url()).pathname));
  await quick.goto(`${host.origin}/?label=quickaccess&token=${encodeURIComponent(host.token)}`, { waitUntil: "load" });
  await quick.waitForSelector("[data-entry-title]", WAIT);
  await quick.waitForFunction(() => !document.getElementById("splash"), null, WAIT);
  const titles = () => quick.$$eval("[data-entry-title]", (els) => els.map((e) => e.textContent));
  check(JSON.stringify(await titles()) === JSON.stringify(["Banco Central", "Correo", "Receta", "Visa"]), "the window lists the vault's entries", await titles());
  check(await quick.evaluate(() => document.activeElement?.getAttribute("data-field") === "search"), "the search field has the focus");
  await quick.screenshot({ path: join(shotDir, "quickaccess-es.png") });

  await quick.keyboard.type("corr");
  await quick.waitForFunction(() => [...document.querySelectorAll("[data-entry-title]")].map((e) => e.textContent).join() === "Correo", null, WAIT);
  check(true, "typing narrows the list to the matching entry");
  await quick.keyboard.press("Enter");
  await quick.waitForSelector("[data-copied]", WAIT);
  const loginCopy = await clipboardOnceItHolds(quick, "s3creta-correo");
  check(loginCopy === "s3creta-correo", "Enter copies the login's password", loginCopy);

  await quick.fill('[data-field="search"]', "");
  await quick.waitForFunction(() => document.querySelectorAll("[data-entry-title]").length === 4, null, WAIT);
  for (const key of ["ArrowDown", "ArrowDown", "ArrowDown", "ArrowDown", "ArrowUp"]) await quick.keyboard.press(key);
  const highlighted = await quick.textContent("[data-selected] [data-entry-title]");
  check(highlighted === "Receta", "arrows move the highlight and stop at the ends", highlighted);
  await quick.keyboard.press("ArrowDown");
  await quick.keyboard.press("Enter");
  await quick.waitForFunction(() => document.querySelector("[data-copied]")?.closest("[data-entry-row]")?.textContent?.includes("Visa"), null, WAIT);
  const cardCopy = await clipboardOnceItHolds(quick, "4111 1111 1111 1111");
  check(cardCopy === "4111 1111 1111 1111", "Enter on a card copies its number", cardCopy);
  await quick.keyboard.press("ArrowUp");
  await quick.keyboard.press("Enter");
  await quick.waitForTimeout(500);
  const afterNote = await clipboardOnceItHolds(quick, "4111 1111 1111 1111");
  check(afterNote === "4111 1111 1111 1111", "Enter on a note copies nothing", afterNote);
  await quick.keyboard.press("ArrowDown");
  await quick.screenshot({ path: join(shotDir, "quickaccess-copied-es.png") });

  const shellChunk = (scripts, name) => [...scripts].some((p) => new RegExp(`/assets/${name}-[\\w-]{8}\\.js$`).test(p));
  check(shellChunk(mainScripts, "VaultApp"), "the main window fetches its shell as a chunk of its own", [...mainScripts]);
  check(shellChunk(quickScripts, "QuickAccessWindow"), "the quick-access window fetches its own shell", [...quickScripts]);
  const mainOnly = [...mainScripts].filter((p) => !quickScripts.has(p));
  check(
    mainOnly.length > 0 && ![...quickScripts].some((p) => /\/(VaultApp|MainWindow|LoginScreen)-/.test(p)),
    "and never fetches the main window's code",
    { quick: [...quickScripts], mainOnly },
  );

  // Locked in the main window: shown again, the window holds nothing from before.
  await main.click('[data-action="lock"]');
  await main.waitForSelector('[data-screen="unlock"]', WAIT);
  await quick.evaluate(() => window.dispatchEvent(new Event("focus")));
  await quick.waitForFunction((text) => document.body.innerText.includes(text), LOCKED_TEXT, WAIT);
  const afterLock = await quick.evaluate(() => document.body.innerText);
  check(!/Banco Central|Correo|Visa|ana@example\.com/.test(afterLock), "after a lock the window shows no titles or user names from before", afterLock);
  await quick.screenshot({ path: join(shotDir, "quickaccess-locked-es.png") });

  // A new run within the day: "Más tarde" holds the version offered, so the prompt stays away;
  // and the unlock screen is never covered either.
  const openMain = async ({ waitOnUnlock = false } = {}) => {
    await main.goto(mainUrl, { waitUntil: "load" });
    await main.waitForSelector('[data-screen="unlock"]', WAIT);
    if (waitOnUnlock) await main.waitForTimeout(PROMPT_DUE_MS);
    const overUnlock = await main.getByRole("dialog").count();
    await main.fill('[data-view="idle"] input[autocomplete="current-password"]', PASSWORD);
    await main.press('[data-view="idle"] input[autocomplete="current-password"]', "Enter");
    await main.waitForSelector('[data-screen="main"]', WAIT);
    return overUnlock;
  };
  await openMain();
  await main.waitForTimeout(PROMPT_DUE_MS);
  check((await updateDialog.count()) === 0, "the next run within the day does not offer again the version the user put off");

  // A day later the same version is offered again (a security release is never put off for
  // good), and not over the unlock screen.
  await main.addInitScript((dayMs) => {
    const realNow = Date.now.bind(Date);
    Date.now = () => realNow() + dayMs + 60_000;
  }, DAY_MS);
  // This run in English (after the context's own start script, which asks for Spanish).
  await main.addInitScript(() => localStorage.setItem("tolvarium_lang", "en"));
  const overUnlock = await openMain({ waitOnUnlock: true });
  check(overUnlock === 0, "the prompt never covers the unlock screen", overUnlock);
  const englishDialog = main.getByRole("dialog", { name: en.update.available });
  await englishDialog.waitFor(WAIT);
  check(true, "a day after \"Más tarde\" the same version is offered again, over the main window, in the interface's language");
  await main.screenshot({ path: join(shotDir, "update-main-en.png") });
  await englishDialog.locator('[data-action="update-now"]').click();
  await main.waitForSelector('[data-update-ready], [data-update-error]', { timeout: 60_000 });
  const outcome = await englishDialog.innerText();
  check(outcome.includes(en.update.downloadComplete), "the signed package downloads and installs", outcome);
  check((await englishDialog.locator('[data-action="restart"]').count()) === 1, "and the restart is offered");
  await main.screenshot({ path: join(shotDir, "update-ready-en.png") });

  // The progress as the desktop web view delivers it: a page whose script-message handler
  // forwards every call to the testhost, except the download, whose progress messages and reply
  // the test hands over one by one.
  const desk = await context.newPage();
  desk.on("pageerror", (err) => pageErrors.push(String(err)));
  await desk.addInitScript((token) => {
    window.__TOLVARIUM__ = { label: "main" };
    // The main page's "later" and its shifted clock are not this run's.
    localStorage.removeItem("update_later_version");
    const receive = (envelope) => window.__TOLVARIUM_IPC__.receive(JSON.stringify(envelope));
    window.__download = null;
    window.__deliver = (message) => receive({ channel: window.__download.channel, message });
    window.__finish = (error) => {
      const { id } = window.__download;
      window.__download.answered = true;
      receive(error ? { id, ok: false, error } : { id, ok: true });
    };
    window.webkit = { messageHandlers: { tolvarium: { postMessage(text) {
      const { id, cmd, args } = JSON.parse(text);
      if (cmd === "plugin:updater|download_and_install") {
        window.__download = { id, channel: args.onEvent };
        return;
      }
      fetch("/__ipc/main", { method: "POST", headers: { "X-Testhost-Token": token, "content-type": "application/json" }, body: JSON.stringify({ cmd, args }) })
        .then((res) => res.json())
        .then((answer) => receive(answer.ok ? { id, ok: true, value: answer.value } : { id, ok: false, error: answer.error }));
    } } } };
  }, host.token);
  await desk.goto(`${host.origin}/`, { waitUntil: "load" });
  await desk.waitForSelector('[data-screen="unlock"]', WAIT);
  await desk.fill('[data-view="idle"] input[autocomplete="current-password"]', PASSWORD);
  await desk.press('[data-view="idle"] input[autocomplete="current-password"]', "Enter");
  await desk.waitForSelector('[data-screen="main"]', WAIT);
  const deskDialog = desk.getByRole("dialog", { name: es.update.available });
  await deskDialog.waitFor(WAIT);
  await deskDialog.locator('[data-action="update-now"]').click();
  await desk.waitForFunction(() => window.__download !== null, null, WAIT);
  await desk.evaluate(() => window.__deliver({ event: "Started", data: { contentLength: 200 } }));
  const shownPercents = [];
  for (const [chunkLength, expected] of [[10, "5%"], [20, "15%"], [70, "50%"]]) {
    await desk.evaluate((n) => window.__deliver({ event: "Progress", data: { chunkLength: n } }), chunkLength);
    // The page draws a progress message on its next render, not within the call that delivered it.
    await desk.waitForFunction((text) => document.querySelector("[data-update-percent]")?.textContent === text, expected, { timeout: 5_000 })
      .catch(() => {});
    shownPercents.push(await desk.textContent("[data-update-percent]"));
  }
  check(JSON.stringify(shownPercents) === JSON.stringify(["5%", "15%", "50%"]), "10, 20 and 70 bytes of 200 show 5 %, 15 % and 50 %", shownPercents);
  check((await deskDialog.locator('[data-action="update-now"]').textContent()) === "Descargando…", "and the button reads \"Descargando…\" meanwhile");
  await desk.waitForTimeout(400);
  await desk.screenshot({ path: join(shotDir, "update-progress-es.png") });
  await desk.evaluate(() => window.__finish("La firma del paquete no es válida"));
  await desk.waitForSelector("[data-update-error]", WAIT);
  check((await desk.textContent("[data-update-error]")) === "La firma del paquete no es válida", "a failed install shows the updater's text");
  await desk.screenshot({ path: join(shotDir, "update-error-es.png") });

  // A new attempt whose last progress message never comes: the install's answer makes it ready.
  await deskDialog.locator('[data-action="update-now"]').click();
  await desk.waitForFunction(() => window.__download !== null && window.__download.answered !== true, null, WAIT);
  await desk.evaluate(() => window.__deliver({ event: "Started", data: { contentLength: 200 } }));
  await desk.evaluate(() => window.__deliver({ event: "Progress", data: { chunkLength: 120 } }));
  await desk.evaluate(() => window.__finish());
  const ready = await desk.locator("[data-update-ready]").waitFor({ timeout: 5_000 }).then(() => true, () => false);
  check(ready, "the install's answer makes the prompt ready without a last progress message");
  check((await deskDialog.locator('[data-action="restart"]').count()) === 1, "and offers the restart");
  await desk.screenshot({ path: join(shotDir, "update-ready-without-finished-es.png") });

  check(pageErrors.length === 0, "no page errors", pageErrors);
}

runBrowserTest(main, 360_000);
