// Browser test of the embedded front end: the testhost serves the build, Chromium loads the entry
// document with its styles, and commands sent through the page's command client reach the
// dispatcher and come back.
//
// Usage: node tests/e2e/frontend_smoke.mjs <path to tolvarium-testhost>
// Environment: TOLVARIUM_UI_DIR (ui/, for playwright-core), CHROMIUM (default /usr/bin/chromium).

import { check, launchChromium, runBrowserTest, startTesthost } from "./harness.mjs";

const testhostPath = process.argv[2];

async function main() {
  const { origin, token } = await startTesthost(testhostPath);

  // Without the token the testhost answers nothing.
  const refused = await fetch(`${origin}/`);
  check(refused.status === 403, "a request without the token is refused", refused.status);

  const context = await launchChromium(token);
  const page = context.pages()[0] ?? (await context.newPage());
  const pageErrors = [];
  page.on("pageerror", (err) => pageErrors.push(String(err)));
  const failedRequests = [];
  // The page keeps its application-event stream open; a reload cuts it off, which is no failure.
  const eventStreamCut = (req) => req.failure()?.errorText === "net::ERR_ABORTED" && /\/__ipc\/[^/]+\/events$/.test(req.url());
  page.on("requestfailed", (req) => {
    if (!eventStreamCut(req)) failedRequests.push(req.url());
  });
  page.on("response", (res) => {
    if (res.status() >= 400) failedRequests.push(`${res.status()} ${res.url()}`);
  });

  const response = await page.goto(`${origin}/?label=main&token=${encodeURIComponent(token)}`, {
    waitUntil: "load",
  });
  check(response?.status() === 200, "the entry document is served", response?.status());
  check(/text\/html/.test(response?.headers()["content-type"] ?? ""), "as HTML", response?.headers()["content-type"]);
  check((await page.title()) === "Tolvarium", "with its title", await page.title());

  const doc = await page.evaluate(() => ({
    lang: document.documentElement.lang,
    root: !!document.getElementById("root"),
  }));
  check(doc.lang === "es", "the document language is Spanish", doc.lang);
  check(doc.root, "the root element exists");
  // The entry document holds only the splash's small script and inline styles: the application's
  // files and its style sheet are fetched once the splash is painted, so the document itself
  // neither preloads one of them nor links a style sheet that its first frame would wait for.
  const documentLinks = await page.evaluate(async () => {
    const text = await (await fetch("/")).text();
    const parsed = new DOMParser().parseFromString(text, "text/html");
    const hrefs = (selector) => [...parsed.querySelectorAll(selector)].map((l) => l.getAttribute("href"));
    return {
      preloads: hrefs('link[rel="modulepreload"]'),
      sheets: hrefs('link[rel="stylesheet"]'),
      splashText: parsed.getElementById("splash")?.textContent ?? "",
    };
  });
  for (const name of ["core", "vendor", "shortcuts", "api"]) {
    check(!documentLinks.preloads.some((h) => h.includes(`/assets/${name}-`)), `the ${name} script waits for the splash`, documentLinks.preloads);
  }
  check(documentLinks.sheets.length === 0, "the style sheet waits for the splash", documentLinks.sheets);
  // An emoji in the splash makes the first frame wait for the colour emoji font.
  check(documentLinks.splashText.includes("Tolvarium"), "the splash shows the program's name", documentLinks.splashText);
  check(!/\p{Extended_Pictographic}/u.test(documentLinks.splashText), "the splash's text needs no emoji font", documentLinks.splashText);

  // The page's own start-up asks the native side for the stored session and picks the screen.
  await page.waitForSelector('[data-screen="login"]', { timeout: 30_000 });
  check(true, "the session probe chose the sign-in screen for an empty data directory");
  // The application's code ran only once its style sheet applied: the first screen is styled.
  const styled = await page.evaluate(() => ({
    sheets: [...document.styleSheets].map((s) => s.href ?? "inline"),
    bodyFont: getComputedStyle(document.body).fontSize,
    bodyBackground: getComputedStyle(document.body).backgroundColor,
    bodyColour: getComputedStyle(document.body).color,
    userSelect: getComputedStyle(document.body).userSelect,
  }));
  check(styled.sheets.some((h) => /\/assets\/style-[\w-]{8}\.css$/.test(h)), "the style sheet is linked and loaded", styled.sheets);
  check(styled.bodyFont === "14px", "the base rules apply: 14 px root font", styled.bodyFont);
  check(styled.bodyBackground === "rgb(36, 39, 58)", "the base background", styled.bodyBackground);
  check(styled.bodyColour === "rgb(202, 211, 245)", "the base text colour", styled.bodyColour);
  check(styled.userSelect === "none", "text is not selectable", styled.userSelect);
  const loaded = await page.evaluate(() => [...document.querySelectorAll('link[rel="modulepreload"]')].map((l) => l.getAttribute("href")));
  for (const name of ["core", "vendor", "shortcuts", "api"]) {
    check(loaded.some((h) => new RegExp(`/assets/${name}-[\\w-]{8}\\.js$`).test(h)), `the ${name} script is preloaded`, loaded);
  }
  await page.waitForFunction(() => !document.getElementById("splash"), null, { timeout: 30_000 });
  check(true, "the splash is removed");

  // Commands through the page's own command client module.
  const results = await page.evaluate(async () => {
    const href = document.querySelector('link[rel="modulepreload"][href*="/assets/api-"]').getAttribute("href");
    const mod = await import(href);
    const api = Object.values(mod).find((v) => v && typeof v === "object" && typeof v.isInitialized === "function");
    const outcome = async (promise) => {
      try {
        return { ok: true, value: await promise };
      } catch (err) {
        return { ok: false, error: String(err), type: typeof err };
      }
    };
    return {
      initialized: await outcome(api.isInitialized()),
      locked: await outcome(api.isLocked()),
      stored: await outcome(api.getStoredSessionInfo()),
      password: await outcome(api.getPassword("no-such-entry")),
      badArgs: await outcome(api.getPassword(undefined)),
    };
  });
  check(results.initialized.ok && results.initialized.value === false, "vault_is_initialized answers false on a fresh data directory", results.initialized);
  check(results.locked.ok && results.locked.value === true, "vault_is_locked answers true", results.locked);
  check(results.stored.ok && (results.stored.value === null || results.stored.value === ""), "no stored session", results.stored);
  check(!results.password.ok && results.password.type === "string" && results.password.error.length > 0,
    "a refused command rejects with the native text", results.password);
  check(!results.badArgs.ok && results.badArgs.error.startsWith("invalid args `id` for command `get_password`"),
    "a missing argument is refused by the dispatcher", results.badArgs);

  // A stored English choice changes the texts but not the document's language.
  await page.evaluate(() => localStorage.setItem("tolvarium_lang", "en"));
  await page.reload({ waitUntil: "load" });
  await page.waitForSelector('[data-screen="login"]', { timeout: 30_000 });
  const english = await page.evaluate(() => ({ lang: document.documentElement.lang, text: document.body.innerText }));
  check(english.text.includes("Secure password manager"), "the stored language is used at start", english.text);
  check(english.lang === "es", "the document stays Spanish under an English interface", english.lang);

  check(pageErrors.length === 0, "the page raised no errors", pageErrors);
  check(failedRequests.length === 0, "every request of the page succeeded", failedRequests);
}

await runBrowserTest(main, 240_000);
