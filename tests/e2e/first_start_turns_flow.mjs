// Browser test of a fresh device's first moments and of the quick-access window's openings, in
// Chromium against the testhost over the stand-ins, typed and clicked:
// - a new device opened with a recovery code shows the recovered master password with nothing
//   over it: the welcome tour waits until that dialog is closed, then shows;
// - a master-password reset from the unlock screen ends on the sign-in screen with the address
//   filled in and a word that the reset worked, and the new password signs in;
// - every opening of the quick-access window starts with an empty, focused search box.
//
// Usage: node tests/e2e/first_start_turns_flow.mjs <tolvarium-testhost> <tolvarium-standins>

import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { check, launchChromium, runBrowserTest, settled, startStandins } from "./harness.mjs";
import { addAccount, startHost } from "./session.mjs";
import { es, shotDir } from "./suite_files.mjs";

const [testhostPath, standinsPath] = process.argv.slice(2);
const WAIT = { timeout: 20_000 };
const EMAIL = "rocio@example.com";
const MASTER = "contraseña-maestra-1";
const NEW_MASTER = "clave-nueva-de-rocio-1";

async function main() {
  mkdirSync(shotDir, { recursive: true });
  const standins = await startStandins(standinsPath);
  await addAccount(standins, EMAIL, MASTER);
  const first = await startHost(testhostPath, standins);
  await first.command("cloud_login", { email: EMAIL, password: MASTER });
  const codes = await first.command("recovery_generate", { masterPassword: MASTER });
  await first.command("recovery_confirm");

  // A new device, opened with a recovery code.
  const second = await startHost(testhostPath, standins);
  const context = await launchChromium(second.host.token);
  await context.addInitScript(() => localStorage.setItem("tolvarium_lang", "es"));
  const page = context.pages()[0] ?? (await context.newPage());
  await page.setViewportSize({ width: 1280, height: 800 });
  const pageErrors = [];
  page.on("pageerror", (err) => pageErrors.push(String(err)));
  await page.goto(`${second.host.origin}/?label=main&token=${encodeURIComponent(second.host.token)}`, { waitUntil: "load" });
  await page.waitForSelector('[data-form="login"]', WAIT);
  await page.getByText(es.login.haveRecoveryCode).click();
  const recover = page.locator('[data-form="recover"]');
  await recover.locator('input[type="email"]').fill(EMAIL);
  await recover.locator('input[placeholder="XXXX-XXXX-XXXX-XXXX-XXXX-XXXX"]').fill(codes[0]);
  await recover.getByRole("button", { name: es.login.recoverBtn }).click();
  const recovered = page.locator('[data-dialog="recovered-password"]');
  await recovered.waitFor({ timeout: 60_000 });
  await page.waitForSelector('[data-screen="main"]', { timeout: 60_000 });
  // Long enough for the tour's setting to have been read.
  await page.waitForTimeout(2000);
  check((await page.locator("[data-tour-layer]").count()) === 0, "the tour does not show while the recovered master password is on screen");
  const onTop = await recovered.evaluate((dialog) => {
    const box = dialog.getBoundingClientRect();
    return dialog.contains(document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2));
  });
  check(onTop, "nothing covers the recovered master password");
  await page.screenshot({ path: join(shotDir, "recovered-password-before-tour-es.png") });
  await recovered.locator('[data-action="later"]').click({ timeout: 5_000 }).catch(async () => {
    // Covered (the fault): the tour is skipped first so that the rest can run.
    await page.locator("[data-tour-card] [data-action=skip]").click();
    await recovered.locator('[data-action="later"]').click();
  });
  const tourAfter = await page.locator("[data-tour-card]").waitFor({ timeout: 10_000 }).then(() => true, () => false);
  check(tourAfter, "once the dialog is closed, the welcome tour shows");
  await page.screenshot({ path: join(shotDir, "tour-after-recovered-password-es.png") });
  if (tourAfter) await page.locator("[data-tour-card] [data-action=skip]").click();

  // The quick-access window: two openings.
  await second.command("add_entry", { entry: { title: "Correo Ana", username: "ana", password: "p-correo", url: "", notes: "", category: "General" } });
  await second.command("add_entry", { entry: { title: "Visa", username: "", password: JSON.stringify({ number: "4111111111111111", expiry: "", cvv: "" }), url: "", notes: "", category: "General", entry_type: "card" } });
  const quick = await context.newPage();
  await quick.setViewportSize({ width: 480, height: 580 });
  quick.on("pageerror", (err) => pageErrors.push(String(err)));
  await quick.goto(`${second.host.origin}/?label=quickaccess&token=${encodeURIComponent(second.host.token)}`, { waitUntil: "load" });
  await quick.waitForSelector("[data-entry-title]", WAIT);
  await quick.waitForFunction(() => !document.getElementById("splash"), null, WAIT);
  const box = quick.locator('[data-field="search"]');
  await quick.keyboard.type("correo ana");
  await quick.waitForFunction(() => [...document.querySelectorAll("[data-entry-title]")].map((e) => e.textContent).join() === "Correo Ana", null, WAIT);
  await quick.keyboard.press("Enter");
  await quick.waitForSelector("[data-copied]", WAIT);
  await quick.keyboard.press("Escape");
  const hides = async () => (await second.recorded("window.hide")).length;
  await settled(hides, (n) => n > 0, 5_000);
  // Shown again: the window gains the focus; the person types at once.
  await quick.evaluate(() => {
    document.activeElement instanceof HTMLElement && document.activeElement.blur();
    window.dispatchEvent(new Event("blur"));
    window.dispatchEvent(new Event("focus"));
  });
  await quick.keyboard.type("visa");
  const typed = await box.inputValue();
  check(typed === "visa", "a new opening starts with an empty, focused box", typed);
  const listedAfter = await settled(() => quick.$$eval("[data-entry-title]", (els) => els.map((e) => e.textContent).join()), (t) => t === "Visa", 5_000);
  check(listedAfter === "Visa", "and finds what is typed into it", listedAfter);
  await quick.screenshot({ path: join(shotDir, "quickaccess-opens-empty-es.png") });

  // A master-password reset from the unlock screen.
  await page.click('[data-action="lock"]');
  await page.waitForSelector('[data-screen="unlock"]', WAIT);
  await page.click('[data-link="forgot"]');
  const sent = page.locator('[data-view="sent"]');
  await sent.waitFor(WAIT);
  await sent.locator('[data-field="reset-confirm-word"]').fill(es.forgotReset.confirmWord);
  await sent.getByRole("button", { name: es.unlock.sendCode }).click();
  const verify = page.locator('[data-view="verify"]');
  await verify.waitFor(WAIT);
  const mail = await standins.testRoute("GET", `mailbox?email=${encodeURIComponent(EMAIL)}`);
  await verify.locator('input[autocomplete="one-time-code"]').first().fill(mail[mail.length - 1].code);
  await verify.locator('input[autocomplete="new-password"]').nth(0).fill(NEW_MASTER);
  await verify.locator('input[autocomplete="new-password"]').nth(1).fill(NEW_MASTER);
  await verify.getByRole("button", { name: es.unlock.resetPassword }).click();
  const login = page.locator('[data-form="login"]');
  await login.waitFor({ timeout: 60_000 });
  const address = await login.locator('input[type="email"]').inputValue();
  check(address === EMAIL, "the sign-in screen after the reset has the address filled in", address);
  const said = await login.innerText();
  check(said.includes(es.signInAfterReset.done), "and says that the reset worked", said);
  await page.screenshot({ path: join(shotDir, "sign-in-after-reset-es.png") });
  await login.locator('input[autocomplete="current-password"]').fill(NEW_MASTER);
  await login.locator('button[type="submit"]').click();
  const signedIn = await page.waitForSelector('[data-screen="main"]', { timeout: 60_000 }).then(() => true, () => false);
  check(signedIn, "the new master password signs in");
  check((await page.getByText(es.signInAfterReset.done).count()) === 0, "and the word about the reset is gone");

  check(pageErrors.length === 0, "no script errors on the page", pageErrors);
}

await runBrowserTest(main, 300_000);
