// Browser test of what the main window tells after work it started, against the testhost and the
// stand-ins: a bulk delete in which one delete fails names that entry and the native reason,
// keeps the others deleted and reloads once; the sidebar's sync line follows the native status
// once a pass the page started has ended (one that fails, one that succeeds, and the pass after a
// second-factor sign-in), without reloading the page. Screenshots go to build/screenshots/.
//
// Usage: node tests/e2e/main_window_feedback.mjs <tolvarium-testhost> <tolvarium-standins>

import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { check, runBrowserTest, settled, startStandins } from "./harness.mjs";
import { addAccount, signedInPage, startHost } from "./session.mjs";

const [testhostPath, standinsPath] = process.argv.slice(2);
const root = resolve(import.meta.dirname, "../..");
const shotDir = process.env.SCREENSHOT_DIR ?? join(root, "build/screenshots");
const es = JSON.parse(readFileSync(join(root, "ui/src/i18n/es.json"), "utf8"));
const WAIT = { timeout: 20_000 };
const EMAIL = "lucia@example.com";
const MASTER = "contraseña-maestra-1";
const REFUSED = "La entrada está en uso por otra operación";

async function main() {
  mkdirSync(shotDir, { recursive: true });
  const standins = await startStandins(standinsPath);
  await addAccount(standins, EMAIL, MASTER);
  const { host, command, answerDialogs } = await startHost(testhostPath, standins);
  const headers = { "X-Testhost-Token": host.token, "Content-Type": "application/json" };
  const commandFault = (body) =>
    fetch(`${host.origin}/__test/command-faults`, { method: body ? "POST" : "DELETE", headers, body: body && JSON.stringify(body) });
  const { page, pageErrors } = await signedInPage(host, EMAIL, MASTER);
  const rows = () => page.locator("[data-entry-item]").count();
  const row = (title) => page.locator("[data-entry-item]", { hasText: title });

  // --- A bulk delete in which one delete fails ------------------------------------------------
  const ids = {};
  for (const title of ["Banco", "Correo", "Tienda"]) {
    ids[title] = await command("add_entry", { entry: { title, username: "lucia", password: `clave-${title}`, url: "", notes: "", category: "General" } });
  }
  await page.click('[data-sidebar-item="all"]');
  await page.waitForFunction(() => document.querySelectorAll("[data-entry-item]").length === 3, null, WAIT);
  await commandFault({ command: "delete_entry", args: { id: ids.Correo }, error: REFUSED });
  const sent = [];
  const countCommands = (request) => {
    const body = request.url().endsWith("/__ipc/main") ? request.postDataJSON() : null;
    if (body?.cmd) sent.push(body.cmd);
  };
  page.on("request", countCommands);
  await page.click("[data-select-mode]");
  for (const title of ["Banco", "Correo", "Tienda"]) await row(title).click();
  await answerDialogs(true);
  await page.locator("[data-selection-bar] button", { hasText: es.mainWindow.bulkDelete }).click();
  const failures = page.locator("[data-bulk-failures]");
  await failures.waitFor(WAIT);
  await page.waitForFunction(() => document.querySelectorAll("[data-entry-item]").length === 1, null, WAIT);
  const told = await failures.innerText();
  check(told.includes(es.mainWindow.bulkDeleteFailed_one.replace("{{count}}", "1")) && told.includes("Correo") && told.includes(REFUSED)
    && !told.includes("Banco") && !told.includes("Tienda"), "the failed delete is named with its reason, and only that one", told);
  check((await failures.getAttribute("role")) === "alert" && (await page.locator("[data-undeleted]").count()) === 1, "in the page's error bar");
  check((await row("Correo").count()) === 1, "the list shows the entry that could not be deleted");
  const left = (await command("get_entries", { category: null, search: "" })).map((e) => e.title);
  check(JSON.stringify(left) === JSON.stringify(["Correo"]), "the other two are deleted", left);
  await settled(async () => sent.filter((c) => c === "get_entries").length, (n) => n >= 1);
  page.off("request", countCommands);
  check(sent.filter((c) => c === "delete_entry").length === 3 && sent.filter((c) => c === "get_entries").length === 1,
    "one delete per entry, then one reload", sent);
  check((await page.locator("[data-selection-bar]").count()) === 0, "selection mode ends after the reload");
  await page.screenshot({ path: join(shotDir, "main-bulk-delete-failed.png") });
  await commandFault(null);
  await failures.locator("button").click();
  await failures.waitFor({ state: "detached" });
  check((await rows()) === 1, "dismissing the message leaves the list as it is");

  // --- The sidebar's sync line after a pass started from the account panel ---------------------
  const sidebarSync = () => page.locator("[data-sidebar-sync]").getAttribute("data-sidebar-sync");
  const sidebarReaches = (state) => settled(sidebarSync, (shown) => shown === state);
  check((await sidebarReaches("Ok")) === "Ok", "after the sign-in's pass the sidebar says the vault is up to date");
  const cloud = page.getByRole("dialog", { name: es.cloud.title, exact: true });
  await page.click('[data-action="account"]');
  await cloud.waitFor(WAIT);
  const refusedListing = await standins.testRoute("POST", "faults", { method: "GET", path: "/rest/v1/vault_entries", status: 503, body: "{}" });
  await cloud.locator('[data-action="sync"]').click();
  const afterFailure = await sidebarReaches("Error");
  check(afterFailure === "Error" && (await page.locator("[data-sidebar-sync]").innerText()).includes(es.sidebar.error),
    "a failed pass turns the sidebar to its error state", afterFailure);
  check((await page.locator("[data-error-bar]").count()) === 1, "and its text is in the error bar");
  await page.keyboard.press("Escape");
  await cloud.waitFor({ state: "detached" });
  await page.screenshot({ path: join(shotDir, "main-sync-error.png") });
  await standins.testRoute("DELETE", `faults?id=${refusedListing.id}`);
  await page.click('[data-action="account"]');
  await cloud.locator('[data-action="sync"]:not([disabled])').click();
  const afterSuccess = await sidebarReaches("Ok");
  check(afterSuccess === "Ok" && (await page.locator("[data-sidebar-sync]").innerText()).includes(es.sidebar.upToDate),
    "the next pass that succeeds turns it back to up to date", afterSuccess);

  // --- The pass that follows a second-factor sign-in ----------------------------------------
  // A verified factor, then signing out and in again: the sign-in stops at the factor with the
  // status at "Syncing", and the page starts the pass once the code is accepted.
  const factor = await command("cloud_mfa_enroll", { factorType: "totp" });
  const enrolChallenge = await command("cloud_mfa_challenge", { factorId: factor.id });
  const codeNow = () => execFileSync("oathtool", ["--totp", "-b", factor.totp.secret]).toString().trim();
  await command("cloud_mfa_verify_enroll", { factorId: factor.id, challengeId: enrolChallenge, code: codeNow() });
  await cloud.locator('[data-action="logout"]').click();
  await page.waitForSelector('[data-form="login"]', WAIT);
  await page.fill('[data-form="login"] input[type="email"]', EMAIL);
  await page.fill('[data-form="login"] input[autocomplete="current-password"]', MASTER);
  await page.click('[data-form="login"] button[type="submit"]');
  await page.waitForSelector('[data-screen="mfa-login"]', { timeout: 60_000 });
  await page.fill('[data-screen="mfa-login"] input', codeNow());
  await page.click('[data-screen="mfa-login"] button[type="submit"]');
  await page.waitForSelector('[data-screen="main"]', { timeout: 60_000 });
  const afterFactor = await sidebarReaches("Ok");
  check(afterFactor === "Ok", "after the second factor the sidebar reaches up to date without a reload", afterFactor);
  await page.screenshot({ path: join(shotDir, "main-sync-after-factor.png") });

  check(pageErrors.length === 0, "no script errors on the page", pageErrors);
}

await runBrowserTest(main, 300_000);
