// Browser test of a second program on the same machine: two testhosts, the first holding the
// extension service's address (127.0.0.1:49153); the second's Ajustes → Extensión tab says that
// another Tolvarium holds it, in Spanish and in English, while the first's status route answers
// as it always did. Screenshots go to build/screenshots/.
//
// Usage: node tests/e2e/second_program_flow.mjs <tolvarium-testhost> <tolvarium-standins>

import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { check, runBrowserTest, settled, startStandins } from "./harness.mjs";
import { addAccount, chooseLanguage, signedInPage, startHost } from "./session.mjs";
import { en, es, shotDir } from "./suite_files.mjs";

const [testhostPath, standinsPath] = process.argv.slice(2);
const WAIT = { timeout: 20_000 };
const EMAIL = "julia@example.com";
const MASTER = "contraseña-maestra-2";

async function bridgeStatus() {
  try {
    const reply = await fetch("http://127.0.0.1:49153/api/status");
    return reply.ok ? await reply.json() : null;
  } catch {
    return null;
  }
}

async function main() {
  mkdirSync(shotDir, { recursive: true });
  const standins = await startStandins(standinsPath);
  await addAccount(standins, EMAIL, MASTER);
  await startHost(testhostPath, standins);
  // The first program (or another Tolvarium of this machine) answers on the bridge's address.
  const first = await settled(bridgeStatus, (s) => s?.app === "Tolvarium");
  check(first?.app === "Tolvarium" && first?.version === "1.0.6", "a Tolvarium holds 127.0.0.1:49153", first);

  const second = await startHost(testhostPath, standins);
  await settled(() => second.command("get_extension_service_status"), (s) => s.state !== "starting");
  const { page, pageErrors } = await signedInPage(second.host, EMAIL, MASTER);

  const settings = page.locator('[data-panel="settings"]');
  await page.locator(`button[title="${es.mainWindow.settings}"]`).click();
  await settings.waitFor(WAIT);
  await settings.locator('[data-tab="extension"]').click();
  const warning = settings.locator("[data-extension-service]");
  await warning.waitFor(WAIT);
  check((await warning.getAttribute("data-extension-service")) === "held_by_tolvarium", "the second program names who holds it");
  const spanish = await warning.textContent();
  check(spanish.includes("Otro Tolvarium abierto en este equipo ocupa 127.0.0.1:49153"), "said in Spanish", spanish);
  await page.screenshot({ path: join(shotDir, "second-program-extension-es.png") });

  await chooseLanguage(page, "en", en.settings.title, en.mainWindow.settings);
  await settings.locator('[data-tab="extension"]').click();
  await warning.waitFor(WAIT);
  const english = await warning.textContent();
  check(english.includes("Another Tolvarium open on this computer holds 127.0.0.1:49153"), "said in English", english);
  await page.screenshot({ path: join(shotDir, "second-program-extension-en.png") });

  const again = await bridgeStatus();
  check(JSON.stringify(again) === JSON.stringify(first), "the holder's status route is unchanged", again);
  check(pageErrors.length === 0, "no page errors", pageErrors);
}

runBrowserTest(main, 240_000);
