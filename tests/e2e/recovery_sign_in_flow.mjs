// Browser test of the sign-in screen's recovery on a new device, against the testhost and the
// stand-ins, typed and clicked as a user would: with the account's address and a code made on
// another device the vault opens, and the recovered master password is given back (hidden until
// asked for) with the offer of a new one, as after a recovery on the unlock screen. The same code
// then answers that it was used.
//
// Usage: node tests/e2e/recovery_sign_in_flow.mjs <tolvarium-testhost> <tolvarium-standins>

import { mkdirSync, readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { check, launchChromium, runBrowserTest, startStandins } from "./harness.mjs";
import { addAccount, startHost } from "./session.mjs";

const [testhostPath, standinsPath] = process.argv.slice(2);
const root = resolve(import.meta.dirname, "../..");
const shotDir = process.env.SCREENSHOT_DIR ?? join(root, "build/screenshots");
const es = JSON.parse(readFileSync(join(root, "ui/src/i18n/es.json"), "utf8"));
const WAIT = { timeout: 20_000 };
const EMAIL = "rosa@example.com";
const MASTER = "contraseña-maestra-1";

async function main() {
  mkdirSync(shotDir, { recursive: true });
  const standins = await startStandins(standinsPath);
  await addAccount(standins, EMAIL, MASTER);

  // The codes, made and saved on the first device.
  const first = await startHost(testhostPath, standins);
  await first.command("cloud_login", { email: EMAIL, password: MASTER });
  const codes = await first.command("recovery_generate", { masterPassword: MASTER });
  await first.command("recovery_confirm");

  // A new device, on its sign-in screen.
  const second = await startHost(testhostPath, standins);
  const context = await launchChromium(second.host.token);
  const page = context.pages()[0] ?? (await context.newPage());
  await page.setViewportSize({ width: 1280, height: 800 });
  const pageErrors = [];
  page.on("pageerror", (err) => pageErrors.push(String(err)));
  await page.addInitScript(() => localStorage.setItem("tolvarium_lang", "es"));
  await page.goto(`${second.host.origin}/?label=main&token=${encodeURIComponent(second.host.token)}`, { waitUntil: "load" });
  await page.waitForSelector('[data-form="login"]', WAIT);
  const useCode = async (code) => {
    await page.getByText(es.login.haveRecoveryCode).click();
    const form = page.locator('[data-form="recover"]');
    await form.waitFor(WAIT);
    await form.locator('input[type="email"]').fill(EMAIL);
    await form.locator('input[placeholder="XXXX-XXXX-XXXX-XXXX-XXXX-XXXX"]').fill(code);
    await form.getByRole("button", { name: es.login.recoverBtn }).click();
  };
  await useCode(codes[4]);
  const dialog = page.locator('[data-dialog="recovered-password"]');
  await dialog.waitFor({ timeout: 60_000 });
  const signedIn = await page.waitForSelector('[data-screen="main"]', { timeout: 60_000 }).then(() => true, () => false);
  check(signedIn, "the code signed the new device in");
  const shown = dialog.locator('[data-field="recovered-password"]');
  check((await shown.getAttribute("type")) === "password", "the recovered password is hidden until asked for");
  await dialog.getByRole("button", { name: es.common.show }).click();
  check((await shown.inputValue()) === MASTER, "asked for, it shows the master password");
  check((await dialog.locator('[data-form="recovered-change"]').count()) === 1, "a new master password is offered");
  await page.screenshot({ path: join(shotDir, "recovered-password-sign-in-es.png") });

  // The code is spent for every device.
  const again = await first.host.ipc("recovery_unlock_remote", { email: EMAIL, code: codes[4] });
  check(!again.ok && again.error === "Código de recuperación ya usado", "the used code answers that it was used", again);
  check(pageErrors.length === 0, "no script errors on the page", pageErrors);
}

await runBrowserTest(main, 240_000);
