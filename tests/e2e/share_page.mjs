// Browser test of a send's link: the account makes a send through the testhost's dispatcher, and
// Chromium opens the link on the stand-ins' share page, which reads the key from the fragment and
// decrypts in the page. The view limit then refuses a second opening.
//
// Usage: node tests/e2e/share_page.mjs <tolvarium-testhost> <tolvarium-standins>
// Environment: TOLVARIUM_UI_DIR (ui/, for playwright-core), CHROMIUM (default /usr/bin/chromium).

import { check, launchChromium, runBrowserTest, startStandins, startTesthost } from "./harness.mjs";
import { addAccount } from "./session.mjs";

const [testhostPath, standinsPath] = process.argv.slice(2);
const EMAIL = "ana@example.com";
const PASSWORD = "contraseña-maestra-1";
const WAIT = { timeout: 60_000 };

async function main() {
  const standins = await startStandins(standinsPath);
  await addAccount(standins, EMAIL, PASSWORD);
  const { token, ipc } = await startTesthost(testhostPath, standins.env);
  const signedIn = await ipc("cloud_login", { email: EMAIL, password: PASSWORD });
  check(signedIn.ok, "the account signs in", signedIn);

  const created = await ipc("cloud_send_create", {
    name: "Wifi de casa", password: "clave <wifi> ñ", note: "en la nevera", expiresInH: 24, maxViews: 1,
  });
  check(created.ok, "the send is created", created);
  const link = created.value.url;
  check(link.startsWith(`${standins.base}/share?id=${created.value.id}#key=`), "the link points at the share page", link);

  const context = await launchChromium(token);
  const page = await context.newPage();
  await page.goto(link);
  await page.waitForFunction(() => document.getElementById("password")?.textContent !== "", null, WAIT);
  check((await page.textContent("#name")) === "Wifi de casa", "the page shows the send's name");
  check((await page.textContent("#password")) === "clave <wifi> ñ", "the page decrypts the password with the link's key");
  check((await page.textContent("#note")) === "en la nevera", "and the note");

  const again = await context.newPage();
  await again.goto(link);
  await again.waitForFunction(() => !document.getElementById("status")?.textContent?.startsWith("Abriendo"), null, WAIT);
  check((await again.textContent("#password")) === "", "past its view limit the send no longer opens");
  check((await again.textContent("#status")).includes("ya no admite más visitas"), "and the page says why",
    await again.textContent("#status"));

  const requests = await standins.testRoute("GET", "requests");
  const key = link.slice(link.indexOf("#key=") + 5);
  check(requests.every((r) => !JSON.stringify(r).includes(key)), "the key never reaches a server");
}

await runBrowserTest(main, 240_000);
