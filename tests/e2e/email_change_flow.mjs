// Browser test of the account e-mail change against the testhost and the stand-ins, typing and
// clicking only: the request mails a code to the new address and another to the current one, as
// the service asks by default, and the screen says both must confirm. A wrong code is refused and
// kept on screen across a tab change; the new address's code alone is accepted but still pending,
// and the screen asks for the current address's; with it the account moves. Then the old address
// no longer signs in and the new one does, on the sign-in screen of the same page. Screenshots go
// to build/screenshots/.
//
// Usage: node tests/e2e/email_change_flow.mjs <tolvarium-testhost> <tolvarium-standins>
// Environment: TOLVARIUM_UI_DIR (ui/, for playwright-core), CHROMIUM (default /usr/bin/chromium),
// SCREENSHOT_DIR (default build/screenshots).

import { mkdirSync, readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { check, runBrowserTest, settled, startStandins } from "./harness.mjs";
import { addAccount, signedInPage, startHost } from "./session.mjs";

const [testhostPath, standinsPath] = process.argv.slice(2);
const root = resolve(import.meta.dirname, "../..");
const shotDir = process.env.SCREENSHOT_DIR ?? join(root, "build/screenshots");
const es = JSON.parse(readFileSync(join(root, "ui/src/i18n/es.json"), "utf8"));

const OVERALL_LIMIT_MS = 300_000;
const WAIT = { timeout: 20_000 };
const SLOW = { timeout: 60_000 };
const OLD = "marta@example.com";
const NEW = "marta.nueva@example.com";
const MASTER = "contraseña-maestra-1";

async function main() {
  mkdirSync(shotDir, { recursive: true });
  const standins = await startStandins(standinsPath);
  await addAccount(standins, OLD, MASTER);
  const { host, command } = await startHost(testhostPath, standins);
  const { page, pageErrors } = await signedInPage(host, OLD, MASTER);
  const shoot = (name) => page.screenshot({ path: join(shotDir, `email-change-${name}.png`) });

  const settings = page.getByRole("dialog", { name: es.settings.title, exact: true });
  await page.locator(`button[title="${es.mainWindow.settings}"]`).click();
  await settings.waitFor(WAIT);
  await settings.getByRole("button", { name: es.settings.account.changeEmailBtn }).click();
  const request = settings.locator('[data-form="change-email"]');
  await request.locator('input[name="new_email"]').fill(NEW);
  await request.locator('input[name="current_password"]').fill(MASTER);
  await request.locator('button[type="submit"]').click();
  const confirmForm = settings.locator('[data-form="confirm-email"]');
  await confirmForm.waitFor(SLOW);
  const sentText = (await confirmForm.locator('[data-message="email"]').textContent()) ?? "";
  check(sentText.includes(NEW) && sentText.includes(OLD), "the code step names both addresses", sentText);
  const changeCode = async (address) =>
    (await standins.testRoute("GET", `mailbox?email=${encodeURIComponent(address)}`)).filter((m) => m.kind === "email_change").at(-1)
      ?.code;
  const code = await changeCode(NEW);
  const currentCode = await changeCode(OLD);
  check(/^\d{6}$/.test(code ?? ""), "the stand-ins mailed a code to the new address", code);
  check(/^\d{6}$/.test(currentCode ?? ""), "and another to the current address", currentCode);
  await shoot("code-step");

  const wrong = code === "000000" ? "111111" : "000000";
  await confirmForm.locator('input[name="email_code"]').fill(wrong);
  await confirmForm.locator('input[name="current_password"]').fill(MASTER);
  await confirmForm.locator('button[type="submit"]').click();
  await confirmForm.locator('[data-message="email"][role="alert"]').waitFor(SLOW);
  await settings.locator('[data-tab="seguridad"]').click();
  await settings.locator('[data-tab="cuenta"]').click();
  check((await confirmForm.locator('input[name="email_code"]').inputValue()) === wrong, "the typed code survives a tab change");
  check((await command("vault_get_stored_session_info")) === OLD, "a wrong code moves nothing");
  await shoot("wrong-code");

  // The new address's code: accepted, and the change waits for the current address.
  const alertsBefore = await confirmForm.locator('[data-message="email"][role="alert"]').textContent();
  await confirmForm.locator('input[name="email_code"]').fill(` ${code} `);
  await confirmForm.locator('input[name="current_password"]').fill(MASTER);
  await confirmForm.locator('button[type="submit"]').click();
  const pending = await settled(
    async () => (await confirmForm.locator('[data-message="email"][role="alert"]').textContent()) ?? "",
    (text) => text !== alertsBefore && text.includes("email actual"),
    30_000,
  );
  check(pending.includes("email actual"), "one confirmation of two asks for the current address's code", pending);
  check((await command("vault_get_stored_session_info")) === OLD, "one confirmation moves nothing yet");
  await shoot("still-pending");

  await confirmForm.locator('input[name="email_code"]').fill(currentCode);
  await confirmForm.locator('input[name="current_password"]').fill(MASTER);
  await confirmForm.locator('button[type="submit"]').click();
  await settings.locator('[data-message="email"][role="status"]').waitFor(SLOW);
  check((await settings.locator("[data-account-email]").textContent()) === NEW, "the tab shows the new address");
  check((await command("vault_get_stored_session_info")) === NEW, "the open file holds the new address");
  await shoot("confirmed");

  // Sign out, then the sign-in screen: the old address is refused, the new one signs in.
  await settings.locator(`button[title="${es.common.close}"]`).click();
  await command("cloud_logout");
  await page.reload({ waitUntil: "load" });
  const login = page.locator('[data-form="login"]');
  await login.waitFor(SLOW);
  const signIn = async (email) => {
    await login.locator('input[type="email"]').fill(email);
    await login.locator('input[autocomplete="current-password"]').fill(MASTER);
    await login.locator('button[type="submit"]').click();
  };
  await signIn(OLD);
  const refused = await settled(
    async () => (await page.locator(`text=${"Email o contraseña incorrectos."}`).count()) > 0,
    (shown) => shown,
    30_000,
  );
  check(refused, "the old address no longer signs in");
  await signIn(NEW);
  await page.waitForSelector('[data-screen="main"]', SLOW);
  check(true, "the new address signs in");
  await shoot("signed-in-new");

  check(pageErrors.length === 0, "no script errors on the page", pageErrors);
}

await runBrowserTest(main, OVERALL_LIMIT_MS);
