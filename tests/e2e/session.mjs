// A browser session signed in through the stand-ins, for the browser tests of the main window's
// panels: an account made on the stand-ins, a testhost against them, Chromium on its page, the
// sign-in typed and clicked. Also the test routes of the testhost that those tests use.

import { pbkdf2Sync, randomBytes } from "node:crypto";
import { launchChromium, startTesthost } from "./harness.mjs";

const WAIT = { timeout: 20_000 };

/** The account password the program sends for a master password: PBKDF2-SHA256 over it, salted
 *  with the e-mail and the build's suffix, never the master password itself. */
export const accountSecret = (master, email) =>
  pbkdf2Sync(master, `${email.toLowerCase()}tolvarium-auth-v1!`, 100_000, 32, "sha256").toString("base64");

/** A confirmed account on the stand-ins whose sign-in works with the master password `master`. */
export async function addAccount(standins, email, master) {
  return standins.testRoute("POST", "users", {
    email,
    password: accountSecret(master, email),
    user_metadata: { enc_salt: randomBytes(16).toString("base64") },
    confirmed: true,
  });
}

/** The newest message of `kind` ("team_invite", "magiclink", ...) mailed to `email`. */
export async function newestMail(standins, email, kind) {
  const mail = await standins.testRoute("GET", `mailbox?email=${encodeURIComponent(email)}`);
  return mail.filter((m) => m.kind === kind).at(-1);
}

/** A testhost against the stand-ins and its command route. */
export async function startHost(testhostPath, standins, env = {}) {
  const host = await startTesthost(testhostPath, { ...standins.env, ...env });
  const headers = { "X-Testhost-Token": host.token, "Content-Type": "application/json" };
  const command = async (cmd, args = {}) => {
    const answer = await host.ipc(cmd, args);
    if (!answer.ok) throw new Error(`${cmd}: ${answer.error}`);
    return answer.value;
  };
  // The answers the next native dialogs give (true = Yes).
  const answerDialogs = (...answers) =>
    fetch(`${host.origin}/__test/dialog-answers`, { method: "POST", headers, body: JSON.stringify({ answers }) });
  // The recorded platform calls of one kind ("shortcut.register", "dialog.message", ...).
  const recorded = async (call) =>
    (await (await fetch(`${host.origin}/__test/recorded`, { headers })).json()).calls.filter((c) => c.call === call);
  return { host, command, answerDialogs, recorded };
}

/** Chromium on the host's main window, in Spanish, signed in with e-mail and master password;
 *  the tour a first sign-in shows is skipped unless `keepTour`. */
export async function signedInPage(host, email, master, { keepTour = false } = {}) {
  const context = await launchChromium(host.token);
  await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: host.origin });
  const page = context.pages()[0] ?? (await context.newPage());
  await page.setViewportSize({ width: 1280, height: 800 });
  const pageErrors = [];
  page.on("pageerror", (err) => pageErrors.push(String(err)));
  await page.addInitScript(() => {
    if (!localStorage.getItem("tolvarium_lang")) localStorage.setItem("tolvarium_lang", "es");
  });
  await page.goto(`${host.origin}/?label=main&token=${encodeURIComponent(host.token)}`, { waitUntil: "load" });
  await page.waitForFunction(() => !document.getElementById("splash"), null, WAIT);
  await page.waitForSelector('[data-form="login"]', WAIT);
  await page.fill('[data-form="login"] input[type="email"]', email);
  await page.fill('[data-form="login"] input[autocomplete="current-password"]', master);
  await page.click('[data-form="login"] button[type="submit"]');
  await page.waitForSelector('[data-screen="main"]', { timeout: 60_000 });
  if (!keepTour) {
    const skip = page.locator("[data-tour-card] [data-action=skip]");
    await skip.waitFor({ timeout: 5_000 }).then(() => skip.click(), () => {});
  }
  return { context, page, pageErrors };
}

/** Switches the interface to `language` through the settings' language tab, whose panel title
 *  then reads `settingsTitle`; the panel is left open. */
export async function chooseLanguage(page, language, settingsTitle, openSettingsTitle) {
  const settings = page.locator('[data-panel="settings"]');
  if ((await settings.count()) === 0) await page.locator(`button[title="${openSettingsTitle}"]`).click();
  await settings.locator('[data-tab="idioma"]').click();
  await settings.locator(`[data-language="${language}"] button`).click();
  await page.waitForFunction((title) => document.querySelector('[data-panel="settings"] h2')?.textContent === title, settingsTitle, { timeout: 20_000 });
  return settings;
}
