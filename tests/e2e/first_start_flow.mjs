// Browser test of a newcomer's first start: the testhost started through the same script that
// `make run` starts the program through (tests/standins/run-with-standins, with its stand-ins and
// no variable of a test), a fresh data folder, and Chromium on its page. The first screen offers
// signing in and creating an account, and no update prompt comes: the stand-ins' feed offers no
// version that does not exist. A screenshot of the first screen goes to the screenshot folder.
//
// Usage: node tests/e2e/first_start_flow.mjs <tolvarium-testhost> <tolvarium-standins>

import { mkdirSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { check, launchChromium, runBrowserTest, startTesthost } from "./harness.mjs";

const [testhostPath, standinsPath] = process.argv.slice(2);
const shotDir = process.env.SCREENSHOT_DIR ?? resolve(import.meta.dirname, "../../build/screenshots");
const launcher = resolve(import.meta.dirname, "../standins/run-with-standins");
const WAIT = { timeout: 60_000 };
/** The page asks the feed a few seconds after it starts; this is well past that. */
const CHECK_WAIT_MS = 20_000;

async function main() {
  mkdirSync(shotDir, { recursive: true });
  // The build folder holding both programs, as `make run` hands it to the script. A newcomer's
  // shell sets none of the stand-ins' variables.
  const buildDir = dirname(dirname(standinsPath));
  const host = await startTesthost(testhostPath, { TOLVARIUM_STANDINS_FEED_VERSION: "" }, [launcher, buildDir]);

  const context = await launchChromium(host.token);
  const page = context.pages()[0] ?? (await context.newPage());
  const isUpdateCheck = (res) => res.url().endsWith("/__ipc/main") && (res.request().postData() ?? "").includes("plugin:updater|check");
  const checked = page.waitForResponse(isUpdateCheck, { timeout: CHECK_WAIT_MS }).then((res) => res.json(), () => null);
  await page.goto(host.origin);
  await page.waitForSelector('[data-form="login"]', WAIT);
  check((await page.locator('[data-tab="login"]').count()) === 1 && (await page.locator('[data-tab="register"]').count()) === 1,
    "the first screen offers signing in and creating an account");

  const answer = await checked;
  if (answer) check(answer.ok === true && answer.value === null, `the page's update check finds no update: ${JSON.stringify(answer)}`);
  await page.waitForTimeout(1000);
  check((await page.locator('[data-dialog="update"]').count()) === 0, "no update prompt over the first screen");
  await page.screenshot({ path: join(shotDir, "first-start.png") });

  // The feed itself, asked as the page asks it.
  const found = await host.ipc("plugin:updater|check", { headers: [] });
  check(found.ok === true && found.value === null, `the make-run feed offers no update: ${JSON.stringify(found)}`);
}

await runBrowserTest(main, 240_000);
