// Browser test of the second-factor panel against the testhost and the stand-ins: a factor left
// half-enrolled is removed at opening, a new one is enrolled by reading the secret shown under the
// QR code and typing the code it gives, then removed again; a factor without a status is never
// removed and a refused list is an error, not "2FA off". Screenshots go to build/screenshots/.
//
// Usage: node tests/e2e/mfa_flow.mjs <tolvarium-testhost> <tolvarium-standins>

import { mkdirSync, readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { check, runBrowserTest, startStandins } from "./harness.mjs";
import { addAccount, signedInPage, startHost } from "./session.mjs";
import { totp } from "./totp.mjs";

const [testhostPath, standinsPath] = process.argv.slice(2);
const root = resolve(import.meta.dirname, "../..");
const shotDir = process.env.SCREENSHOT_DIR ?? join(root, "build/screenshots");
const es = JSON.parse(readFileSync(join(root, "ui/src/i18n/es.json"), "utf8"));
const WAIT = { timeout: 20_000 };
const EMAIL = "marta@example.com";
const MASTER = "contraseña-maestra-1";

async function main() {
  mkdirSync(shotDir, { recursive: true });
  const standins = await startStandins(standinsPath);
  await addAccount(standins, EMAIL, MASTER);
  const { host, command, answerDialogs } = await startHost(testhostPath, standins);
  const { page, pageErrors } = await signedInPage(host, EMAIL, MASTER);
  const panel = page.getByRole("dialog", { name: es.mfa.title, exact: true });
  const open = async () => {
    await page.locator(`button[title="${es.mainWindow.mfaTitle}"]`).click();
    await panel.waitFor(WAIT);
  };
  const calls = [];
  page.on("request", (request) => {
    if (request.url().endsWith("/__ipc/main")) calls.push(request.postDataJSON());
  });

  // An enrolment abandoned earlier is removed when the panel opens.
  const abandoned = await command("cloud_mfa_enroll", { factorType: "totp" });
  await open();
  await panel.locator("[data-mfa-status]").waitFor(WAIT);
  check((await panel.locator("[data-mfa-status]").textContent()) === es.mfa.inactiveStatus, "without a verified factor the panel says 2FA is off");
  check(!(await command("cloud_mfa_list_factors")).some((f) => f.id === abandoned.id), "the abandoned enrolment was removed at opening");
  await page.screenshot({ path: join(shotDir, "panel-mfa-off.png") });

  await panel.locator("[data-action=add-factor]").click();
  await panel.locator("[data-secret]").waitFor(WAIT);
  check((await panel.locator("[data-qr] svg").count()) === 1, "the enrolment shows a QR code");
  const secret = (await panel.locator("[data-secret]").textContent()).trim();
  await page.screenshot({ path: join(shotDir, "panel-mfa-enroll.png") });
  const code = totp(secret);
  const field = panel.locator('input[name="mfa_code"]');
  await field.fill(`${code.slice(0, 3)} ${code.slice(3, 5)}`);
  check(await panel.locator("[data-action=activate]").isDisabled(), "five digits do not enable activation");
  await field.fill(`${code.slice(0, 3)} ${code.slice(3)}`);
  await field.press("Enter");
  await page.waitForFunction((ok) => document.querySelector('[data-panel="mfa"] [data-message="ok"]')?.textContent === ok, es.mfa.activated, { timeout: 30_000 });
  const verify = calls.find((c) => c?.cmd === "cloud_mfa_verify_enroll");
  check(verify?.args?.code === code, "the code typed in two groups is sent as six digits", verify?.args);
  await panel.locator("[data-factor]").waitFor(WAIT);
  check((await panel.locator("[data-mfa-status]").textContent()) === es.mfa.activeStatus_one.replace("{{count}}", "1")
    && (await panel.locator("[data-action=add-factor]").count()) === 0, "one verified factor, and no second one is offered");
  check((await command("cloud_mfa_list_factors")).filter((f) => f.status === "verified").length === 1, "the account holds the verified factor");
  await page.screenshot({ path: join(shotDir, "panel-mfa-on.png") });

  await answerDialogs(true);
  await panel.getByRole("button", { name: es.mfa.remove }).click();
  await page.waitForFunction((ok) => document.querySelector('[data-panel="mfa"] [data-message="ok"]')?.textContent === ok, es.mfa.removed, WAIT);
  await page.waitForFunction((off) => document.querySelector("[data-mfa-status]")?.textContent === off, es.mfa.inactiveStatus, WAIT);
  check((await command("cloud_mfa_list_factors")).length === 0, "the factor is removed from the account");

  // Escape during an enrolment removes the pending factor and closes only this panel.
  await panel.locator("[data-action=add-factor]").click();
  await panel.locator("[data-secret]").waitFor(WAIT);
  await page.keyboard.press("Escape");
  await panel.waitFor({ state: "detached" });
  for (let i = 0; i < 50 && (await command("cloud_mfa_list_factors")).length > 0; i++) await page.waitForTimeout(100);
  check((await command("cloud_mfa_list_factors")).length === 0, "Escape during the enrolment removes the pending factor");

  // A list the backend answers oddly: a factor without a status stays, a refusal is an error.
  const fake = (body) => page.route(`${host.origin}/__ipc/main`, async (route) => {
    const call = route.request().postDataJSON();
    if (call?.cmd === "cloud_mfa_list_factors") return route.fulfill({ contentType: "application/json", body: JSON.stringify(body) });
    return route.continue();
  });
  await fake({ ok: true, value: [{ id: "sin-estado", friendly_name: "Viejo", factor_type: "totp", status: "" }] });
  calls.length = 0;
  await open();
  await panel.locator("[data-mfa-status]").waitFor(WAIT);
  check(!calls.some((c) => c?.cmd === "cloud_mfa_unenroll"), "a factor whose status is missing is not removed", calls.map((c) => c?.cmd));
  await panel.locator(`button[title="${es.common.close}"]`).click();
  await page.unroute(`${host.origin}/__ipc/main`);
  await fake({ ok: false, error: "El servidor no responde" });
  await open();
  await panel.locator('[data-message="error"]').waitFor(WAIT);
  check((await panel.locator('[data-message="error"]').textContent()) === "El servidor no responde"
    && (await panel.locator("[data-mfa-status]").count()) === 0 && !(await panel.textContent()).includes(es.mfa.inactiveStatus),
    "a refused list is shown as an error, never as 2FA off");
  await page.screenshot({ path: join(shotDir, "panel-mfa-error.png") });
  await page.unroute(`${host.origin}/__ipc/main`);

  check(pageErrors.length === 0, "no script errors on the page", pageErrors);
}

await runBrowserTest(main, 300_000);
