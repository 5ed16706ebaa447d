// Browser test of the sync status the open window shows, against two testhosts (two devices of
// one account) and the stand-ins: after the master password was changed on the other device,
// this device's background pass fails without touching a row, and within one period the sidebar
// and the account panel say so instead of "✓ Al día"; in English the panel says it in English.
// Screenshots go to build/screenshots/.
//
// Usage: node tests/e2e/sync_status_flow.mjs <tolvarium-testhost> <tolvarium-standins>

import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { check, runBrowserTest, settled, startStandins } from "./harness.mjs";
import { addAccount, chooseLanguage, signedInPage, startHost } from "./session.mjs";
import { en, es, root, shotDir } from "./suite_files.mjs";

const [testhostPath, standinsPath] = process.argv.slice(2);
const EMAIL = "tomas@example.com";
const MASTER = "contraseña-maestra-1";
const NEW_MASTER = "otra-contraseña-maestra-2";
const PERIOD_MS = 3000;
const STALE = "La contraseña maestra se cambió en otro dispositivo: desbloquea con la nueva contraseña maestra";

async function main() {
  mkdirSync(shotDir, { recursive: true });
  const standins = await startStandins(standinsPath);
  await addAccount(standins, EMAIL, MASTER);

  // This device: the window, with a short background period.
  const here = await startHost(testhostPath, standins, { TOLVARIUM_TEST_SYNC_PERIOD_MS: String(PERIOD_MS) });
  const { page, pageErrors } = await signedInPage(here.host, EMAIL, MASTER);
  const sidebarSync = () => page.locator("[data-sidebar-sync]").getAttribute("data-sidebar-sync");
  // An entry on the account, which the other device's change re-encrypts.
  await here.command("add_entry", { entry: { title: "Banco", username: "tomas", password: "clave-banco", url: "", notes: "", category: "General" } });
  await here.command("trigger_sync");
  check((await settled(sidebarSync, (s) => s === "Ok")) === "Ok", "after the sign-in the sidebar says up to date");

  // The other device changes the master password: this device's key is stale from now on.
  const other = await startHost(testhostPath, standins);
  await other.command("cloud_login", { email: EMAIL, password: MASTER });
  await other.command("vault_change_password", { oldPassword: MASTER, newPassword: NEW_MASTER });

  const native = await settled(() => here.command("get_sync_status"), (s) => s.state === "Error", 3 * PERIOD_MS + 5_000);
  check(native.state === "Error" && native.error === STALE, "natively the status is the stale key's error", native);
  const shown = await settled(sidebarSync, (s) => s === "Error", PERIOD_MS + 2_000);
  check(shown === "Error", "within a period the sidebar shows the error, not up to date", shown);
  check((await page.locator("[data-sidebar-sync]").innerText()).includes(es.sidebar.error), "in the error's words");
  await page.screenshot({ path: join(shotDir, "sync-status-stale-key-sidebar.png") });

  const panel = page.locator('[data-panel="cloud"]');
  await page.locator('button[data-action="account"]').click();
  await panel.waitFor({ timeout: 20_000 });
  check((await panel.locator("[data-sync-state]").getAttribute("data-sync-state")) === "Error", "the account panel shows the error state");
  check((await panel.locator('[role="alert"]').textContent()) === STALE, "and the native text");
  await page.screenshot({ path: join(shotDir, "sync-status-stale-key-panel.png") });

  // The same panel in English names the error in English.
  await page.keyboard.press("Escape");
  await panel.waitFor({ state: "detached" });
  const settings = await chooseLanguage(page, "en", en.settings.title, es.mainWindow.settings);
  await page.keyboard.press("Escape");
  await settings.waitFor({ state: "detached" });
  check((await page.locator("[data-sidebar-sync]").innerText()).includes(en.sidebar.error), "the sidebar says it in English");
  await page.locator('button[data-action="account"]').click();
  await panel.waitFor({ timeout: 20_000 });
  const english = await panel.locator('[role="alert"]').textContent();
  check(english === en.native.keyChangedElsewhere, "in English the panel names the stale key in English", english);
  check((await panel.locator("[data-sync-state]").textContent()).includes(en.cloud.error), "with the English state word");
  await page.screenshot({ path: join(shotDir, "sync-status-stale-key-panel-en.png") });

  check(pageErrors.length === 0, "no page errors", pageErrors);
}

await runBrowserTest(main, 300_000);
