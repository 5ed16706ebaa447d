// Browser test of the screens before the vault opens, driven by typing and clicking in Chromium
// against the testhost, which talks to the stand-ins: sign-in lands on the main window; lock,
// a wrong password stays on the unlock screen with its text, the right one unlocks; the
// stand-ins refusing the session's refresh bring back the sign-in screen with the expiry text
// and a locked vault; registration with the mailed code, the second factor, the browser sign-in
// (while its command exists); the idle lock under a fast-forwarded clock. Each
// screen is photographed in both languages into the screenshot folder.
//
// Usage: node tests/e2e/screens_flow.mjs <tolvarium-testhost> <tolvarium-standins>
// Environment: TOLVARIUM_UI_DIR, CHROMIUM (as frontend_smoke.mjs), SCREENSHOT_DIR (default
// build/screenshots).

import { mkdirSync } from "node:fs";
import { join, resolve } from "node:path";
import { check, launchChromium, runBrowserTest, skip, startStandins, startTesthost } from "./harness.mjs";
import { addAccount } from "./session.mjs";

const [testhostPath, standinsPath] = process.argv.slice(2);
const screenshotDir = process.env.SCREENSHOT_DIR ?? resolve(import.meta.dirname, "../../build/screenshots");
const WAIT = { timeout: 30_000 };
const EMAIL = "ana@example.com";
const PASSWORD = "contraseña-maestra-1";
const EXPIRED = "Tu sesión cloud ha caducado. Inicia sesión de nuevo.";
const LOCKED = "El vault está bloqueado";

async function main() {
  mkdirSync(screenshotDir, { recursive: true });
  const standins = await startStandins(standinsPath);
  const host = await startTesthost(testhostPath, standins.env);
  await addAccount(standins, EMAIL, PASSWORD);

  const context = await launchChromium(host.token);
  const page = context.pages()[0] ?? (await context.newPage());
  const pageErrors = [];
  page.on("pageerror", (err) => pageErrors.push(String(err)));
  // The tour a new vault shows has its own test; here it is skipped as soon as it appears.
  await page.addInitScript(() => new MutationObserver(() => document.querySelector("[data-tour-card] [data-action=skip]")?.click()).observe(document, { subtree: true, childList: true }));

  const url = `${host.origin}/?label=main&token=${encodeURIComponent(host.token)}`;
  const shown = async (selector) => {
    try {
      await page.waitForSelector(selector, WAIT);
    } catch {
      throw new Error(`${selector} did not show; the page reads: ${await page.evaluate(() => document.body.innerText)}`);
    }
  };
  const onScreen = (name) => shown(`[data-screen="${name}"]`);
  const text = () => page.evaluate(() => document.body.innerText);
  // Whether a command is bound, asked without its arguments: a bound one refuses them, so
  // nothing runs (no code is mailed, no sign-in waits).
  const bound = async (cmd) => !/^Command \S+ not found$/.test((await host.ipc(cmd, {})).error ?? "");
  const startIn = async (lang, screen) => {
    await page.evaluate((code) => localStorage.setItem("tolvarium_lang", code), lang);
    await page.goto(url, { waitUntil: "load" });
    await onScreen(screen);
    await page.waitForFunction(() => !document.getElementById("splash"), null, WAIT);
  };
  /** Photographs the current screen in `lang` as `<name>-<lang>.png`. */
  const shoot = (name, lang) => page.screenshot({ path: join(screenshotDir, `${name}-${lang}.png`) });
  const signIn = async (email, password) => {
    await page.fill('[data-form="login"] input[type="email"]', email);
    await page.fill('[data-form="login"] input[autocomplete="current-password"]', password);
    await page.click('[data-form="login"] button[type="submit"]');
  };
  // Sign-out sits in the account panel, which the sidebar's account button opens.
  const signOut = async () => {
    await page.click('[data-action="account"]');
    await page.click('[data-action="logout"]');
  };
  const unlockWith = async (password) => {
    await page.fill('[data-view="idle"] input[autocomplete="current-password"]', password);
    await page.click('[data-view="idle"] button[type="submit"]');
  };

  // The main window's lists need the sync status; until that command exists the list refresh
  // fails as a whole (by design) and only the landing itself can be seen.
  const listsLoad = await bound("get_sync_status");
  if (!listsLoad) skip("entry titles on the main window", "get_sync_status is not in the native command bindings yet");
  const landed = async () => {
    await onScreen("main");
    if (listsLoad) await shown("[data-entry-title]");
  };

  await page.goto(url, { waitUntil: "load" });
  // The sign-in screen and its other forms, in both languages.
  for (const lang of ["es", "en"]) {
    await startIn(lang, "login");
    const version = await page.textContent("[data-version]");
    check(version === "v1.0.6", `the version label shows on the sign-in screen (${lang})`, version);
    await shoot("login", lang);
    await page.click('[data-tab="register"]');
    await page.waitForSelector('[data-form="register"]', WAIT);
    await shoot("login-register", lang);
    await page.click('[data-tab="login"]');
    await page.click('[data-link="recover"]');
    await page.waitForSelector('[data-form="recover"]', WAIT);
    await shoot("login-recover", lang);
  }

  // Sign-in lands on the main window.
  await startIn("es", "login");
  await signIn(EMAIL, "equivocada");
  await page.waitForSelector('[data-form="login"] p.text-red', WAIT);
  const refused = await text();
  check(/incorrect|inválid/i.test(refused), "a wrong sign-in password shows the backend's refusal", refused);
  await signIn(EMAIL, PASSWORD);
  await onScreen("main");
  check(true, "password sign-in lands on the main window");
  const added = await host.ipc("add_entry", {
    entry: { title: "Banco Central", username: "ana", password: "s3creta", url: "", notes: "", category: "General" },
  });
  check(added.ok, "an entry is added in the open vault", added);

  // Lock; a wrong password stays on unlock with its text; the right one unlocks.
  await page.click('[data-action="lock"]');
  await onScreen("unlock");
  check((await host.ipc("vault_is_locked")).value === true, "the lock button locks the vault");
  await unlockWith("no-es-esta");
  await page.waitForSelector('[data-view="idle"] p.text-red', WAIT);
  const wrong = await page.textContent('[data-view="idle"] p.text-red');
  check(wrong === "Contraseña incorrecta", "a wrong master password stays on unlock with its text", wrong);
  check(await page.isVisible('[data-screen="unlock"]'), "and the unlock screen stays");
  await shoot("unlock-error", "es");
  await unlockWith(PASSWORD);
  await landed();
  check(!listsLoad || (await page.textContent("[data-entry-title]")) === "Banco Central", "the right password unlocks (and lists the entry)");
  await shoot("main", "es");

  // The unlock screen and its views in both languages (a fresh page over the stored session).
  for (const lang of ["es", "en"]) {
    await startIn(lang, "unlock");
    await shoot("unlock", lang);
    await page.click('[data-link="forgot"]');
    await page.waitForSelector('[data-view="sent"]', WAIT);
    await shoot("unlock-forgot", lang);
    await page.click('[data-link="back"]');
    await page.click('[data-link="recovery-code"]');
    await page.waitForSelector('[data-view="recover-code"]', WAIT);
    await shoot("unlock-recovery-code", lang);
    await page.click('[data-link="back"]');
    await unlockWith(PASSWORD);
    await landed();
    if (lang === "en") await shoot("main", lang);
  }

  await startIn("es", "unlock");
  await unlockWith(PASSWORD);
  await landed();

  // The stand-ins hand out tokens that need renewing at once (still good for the sign-in's own
  // requests) and refuse the refresh: the session ends natively, the page locks the vault and
  // shows sign-in with the expiry text.
  await standins.testRoute("POST", "config", { token_lifetime_seconds: 29 });
  await signOut();
  await onScreen("login");
  await signIn(EMAIL, PASSWORD);
  await onScreen("main");
  await standins.testRoute("POST", "faults", {
    path: "/auth/v1/token", method: "POST", query_contains: "grant_type=refresh_token",
    status: 500, body: "{\"msg\":\"caído\"}", content_type: "application/json",
  });
  const needsSession = await host.ipc("vault_change_password", { oldPassword: PASSWORD, newPassword: "otra-clave-larga" });
  check(!needsSession.ok, "a command needing the session fails once the refresh is refused", needsSession);
  await onScreen("login");
  await page.waitForFunction((t) => document.body.innerText.includes(t), EXPIRED, WAIT);
  check(true, "the expired session shows the sign-in screen with the expiry text");
  await shoot("login-expired", "es");
  const afterExpiry = await host.ipc("get_entries", { category: null, search: "" });
  check(!afterExpiry.ok && afterExpiry.error === LOCKED, "and the vault is locked behind it", afterExpiry);
  await standins.testRoute("DELETE", "faults");
  await standins.testRoute("POST", "config", { token_lifetime_seconds: 3600 });

  // Registration with the code from the mailbox.
  const newcomer = "berta@example.com";
  await startIn("es", "login");
  await page.click('[data-tab="register"]');
  await page.fill('[data-form="register"] input[type="email"]', newcomer);
  const [pass, confirm] = await page.$$('[data-form="register"] input[autocomplete="new-password"]');
  await pass.fill(PASSWORD);
  await confirm.fill(PASSWORD);
  await page.fill('[data-form="register"] input[autocomplete="name"]', "Berta");
  await page.click('[data-form="register"] button[type="submit"]');
  await page.waitForSelector('[data-form="otp"]', WAIT);
  await shoot("login-code", "es");
  const mail = await standins.testRoute("GET", `mailbox?email=${encodeURIComponent(newcomer)}`);
  const code = mail.filter((m) => m.kind === "signup").at(-1)?.code;
  check(/^\d{6}$/.test(code ?? ""), "the stand-ins' mailbox holds the registration code", mail);
  await page.fill('[data-form="otp"] input', `${code.slice(0, 3)} ${code.slice(3)}`);
  await page.click('[data-form="otp"] button[type="submit"]');
  await onScreen("main");
  check(true, "registration with the mailed code lands on the main window");
  await signOut();
  await onScreen("login");

  // The second factor: a verified TOTP factor on the account, then sign-in through its screen.
  await startIn("es", "login");
  await signIn(EMAIL, PASSWORD);
  await onScreen("main");
  const enrolled = await host.ipc("cloud_mfa_enroll", { factorType: "totp" });
  const factorId = enrolled.value?.id;
  const challenge = await host.ipc("cloud_mfa_challenge", { factorId });
  const first = await standins.testRoute("GET", `totp?factor_id=${factorId}`);
  const verified = await host.ipc("cloud_mfa_verify_enroll", { factorId, challengeId: challenge.value, code: first.code });
  check(verified.ok, "a TOTP factor is enrolled", verified);
  await signOut();
  await onScreen("login");
  await signIn(EMAIL, PASSWORD);
  await onScreen("mfa-login");
  await shoot("mfa-login", "es");
  const now = await standins.testRoute("GET", `totp?factor_id=${factorId}`);
  await page.fill('[data-screen="mfa-login"] input', now.code);
  await page.click('[data-screen="mfa-login"] button[type="submit"]');
  await onScreen("main");
  check(true, "the second-factor screen with the current code lands on the main window");
  const removed = await host.ipc("cloud_mfa_unenroll", { factorId });
  check(removed.ok, "the factor is removed again for the steps that follow", removed);
  await signOut();
  await onScreen("login");

  // The browser sign-in: the consent page decides, the loopback callback answers, the OAuth vault
  // screen opens the vault. The browser is played by fetch, which follows the redirects.
  const opened = async () => {
    const recorded = await (await fetch(`${host.origin}/__test/recorded`, { headers: { "X-Testhost-Token": host.token } })).json();
    return recorded.calls.filter((c) => c.call === "opener.open_url").map((c) => c.url);
  };
  const googleOpens = async () => {
    const before = (await opened()).length;
    await page.click('[data-screen="login"] button:has-text("Google")');
    for (let i = 0; i < 100; i++) {
      const urls = await opened();
      if (urls.length > before) return urls.at(-1);
      await new Promise((r) => setTimeout(r, 100));
    }
    return undefined;
  };

  // A refusal at the provider comes back as its own text, and the screen shows it as text.
  const refusal = '<img src=x onerror="document.body.dataset.injected=1">Acceso <b>denegado</b>';
  await startIn("es", "login");
  await standins.testRoute("POST", "oauth", { error: "access_denied", error_description: refusal });
  const refusedAt = await googleOpens();
  check(!!refusedAt, "the browser sign-in opens the authorize address", refusedAt);
  if (refusedAt) await fetch(refusedAt, { redirect: "follow" });
  await page.waitForSelector('[data-form="login"] p.text-red', WAIT);
  const shownRefusal = await page.textContent('[data-form="login"] p.text-red');
  check(shownRefusal === refusal, "the provider's refusal shows on the sign-in screen as it came", shownRefusal);
  const injected = await page.evaluate(() => !!document.body.dataset.injected || !!document.querySelector("[data-form=login] img, [data-form=login] b"));
  check(!injected, "and as plain text: its markup makes no elements");
  await shoot("login-oauth-refused", "es");

  await standins.testRoute("POST", "oauth", { email: EMAIL });
  const authorize = await googleOpens();
  check(!!authorize, "a second browser sign-in opens a new authorize address", authorize);
  if (authorize) await fetch(authorize, { redirect: "follow" });
  await onScreen("oauth-vault");
  // The account that came back is shown whole and must be confirmed before any vault step.
  await page.waitForSelector('[data-screen="oauth-vault"][data-step="confirm"]', WAIT);
  const shownAccount = await page.textContent('[data-screen="oauth-vault"] [data-confirm-email]');
  check(shownAccount === EMAIL, "the browser sign-in shows the account that came back", shownAccount);
  check(!(await page.isVisible('[data-screen="oauth-vault"] input')), "and asks no vault password before it is confirmed");
  await shoot("oauth-confirm", "es");
  await page.click('[data-screen="oauth-vault"] button:has-text("Sí, es mi cuenta")');
  await page.waitForSelector('[data-screen="oauth-vault"][data-step="password"]', WAIT);
  await shoot("oauth-vault", "es");
  await page.fill('[data-screen="oauth-vault"] input[autocomplete="current-password"]', PASSWORD);
  await page.click('[data-screen="oauth-vault"] button[type="submit"]');
  await onScreen("main");
  check(true, "the OAuth vault screen opens the vault and lands on the main window");

  // The idle lock after its minute, on a clock the test moves forward. The setting arrives with
  // the profile load, which applies nothing while one of its reads (the stored avatar) is missing.
  const signedIn = await host.ipc("vault_get_stored_session_info");
  if (!signedIn.value) {
    await startIn("es", "login");
    await signIn(EMAIL, PASSWORD);
    await onScreen("main");
  }
  check((await host.ipc("vault_set_setting", { key: "auto_lock_minutes", value: "1" })).ok, "the idle lock is set to one minute");
  await page.clock.install();
  // The idle timer is armed once the profile load has applied the setting; on a busy machine its
  // reads can answer after the main window shows, so the clock moves only once they have.
  const answered = (cmd, argument) =>
    page.waitForResponse((response) => {
      const sent = response.request().postData() ?? "";
      return sent.includes(`"cmd":"${cmd}"`) && (!argument || sent.includes(argument));
    }, WAIT);
  const profileRead = Promise.all([answered("vault_get_setting", "auto_lock_minutes"), answered("vault_get_avatar")]);
  await startIn("es", "unlock");
  await unlockWith(PASSWORD);
  await landed();
  await profileRead;
  await page.waitForTimeout(300);
  await page.clock.fastForward(50_000);
  check(await page.isVisible('[data-screen="main"]'), "50 idle seconds keep the vault open");
  await page.clock.fastForward(15_000);
  await onScreen("unlock");
  check(true, "a minute without activity locks the main window");
  check((await host.ipc("vault_is_locked")).value === true, "and the vault natively");

  check(pageErrors.length === 0, "the page raised no errors", pageErrors);
}

await runBrowserTest(main, 400_000);
