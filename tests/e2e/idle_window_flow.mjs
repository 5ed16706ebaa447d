// Browser test of an idle open window against a testhost and the stand-ins: once the device is in
// step, ten background periods of two seconds send the backend nothing but the revision stamp's
// request, one a period, and the page calls no command in them: a pass that finds nothing
// changed announces nothing. Another device's entry then still reaches the window within a
// period or two.
//
// Usage: node tests/e2e/idle_window_flow.mjs <tolvarium-testhost> <tolvarium-standins>

import { check, runBrowserTest, settled, startStandins } from "./harness.mjs";
import { addAccount, signedInPage, startHost } from "./session.mjs";

const [testhostPath, standinsPath] = process.argv.slice(2);
const EMAIL = "ines@example.com";
const MASTER = "contraseña-maestra-1";
const PERIOD_MS = 2000;
const PERIODS = 10;
const entry = (title) => ({ title, username: "ines", password: `clave-${title}`, url: "", notes: "", category: "General" });

async function main() {
  const standins = await startStandins(standinsPath);
  await addAccount(standins, EMAIL, MASTER);
  const here = await startHost(testhostPath, standins, { TOLVARIUM_TEST_SYNC_PERIOD_MS: String(PERIOD_MS) });
  const { page, pageErrors } = await signedInPage(here.host, EMAIL, MASTER);
  for (const title of ["Banco", "Correo"]) await here.command("add_entry", { entry: entry(title) });
  await here.command("trigger_sync");
  const rows = page.locator("[data-entry-item]");
  // Two periods for whatever the sign-in and the entries left to do.
  await page.waitForTimeout(2 * PERIOD_MS + 500);

  // The page's command calls (the event stream it keeps open is not one).
  const calls = [];
  page.on("request", (request) => {
    const path = new URL(request.url()).pathname;
    if ((path.startsWith("/__ipc/") && !path.endsWith("/events")) || path.startsWith("/__call")) {
      calls.push(request.postData()?.slice(0, 80) ?? path);
    }
  });
  await standins.testRoute("DELETE", "requests");
  await page.waitForTimeout(PERIODS * PERIOD_MS);
  const sent = (await standins.testRoute("GET", "requests")).map((r) => `${r.method} ${r.path}`);
  const stamps = sent.filter((s) => s === "GET /rest/v1/account_revisions").length;
  check(stamps >= PERIODS - 1 && stamps <= PERIODS + 1, `about one stamp request a period over ${PERIODS} periods`, stamps);
  check(sent.length === stamps, "and nothing else reaches the backend", sent.filter((s) => !s.endsWith("/account_revisions")));
  check(calls.length === 0, "the page calls no command while nothing changes", calls);

  // Another device's entry still arrives without anything asked for.
  const other = await startHost(testhostPath, standins);
  await other.command("cloud_login", { email: EMAIL, password: MASTER });
  await other.command("add_entry", { entry: entry("Foro") });
  await other.command("trigger_sync");
  check((await settled(() => rows.count(), (n) => n === 3, 3 * PERIOD_MS + 5_000)) === 3, "another device's entry reaches the window");
  check(pageErrors.length === 0, "no page errors", pageErrors);
}

await runBrowserTest(main, 240_000);
