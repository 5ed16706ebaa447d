// Browser test of what a second device's window shows of the account, against two testhosts and
// the stand-ins: signing in to an account that already has entries draws them without a click;
// an entry added on the first device appears in the open window within one background period; a
// remote row that does not decrypt is named in the account panel as one entry not synced.
// Screenshots go to build/screenshots/.
//
// Usage: node tests/e2e/sync_devices.mjs <tolvarium-testhost> <tolvarium-standins>

import { mkdirSync, readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { check, runBrowserTest, settled, startStandins } from "./harness.mjs";
import { addAccount, signedInPage, startHost } from "./session.mjs";

const [testhostPath, standinsPath] = process.argv.slice(2);
const root = resolve(import.meta.dirname, "../..");
const shotDir = process.env.SCREENSHOT_DIR ?? join(root, "build/screenshots");
const es = JSON.parse(readFileSync(join(root, "ui/src/i18n/es.json"), "utf8"));
const EMAIL = "lucia@example.com";
const MASTER = "contraseña-maestra-1";
const PERIOD_MS = 3000;

const entry = (title) => ({
  title, username: `u-${title}`, password: `pw-${title}`, url: "", notes: "", category: "General",
});

async function main() {
  mkdirSync(shotDir, { recursive: true });
  const standins = await startStandins(standinsPath);
  const account = await addAccount(standins, EMAIL, MASTER);

  // The first device holds the account's entries on the backend.
  const first = await startHost(testhostPath, standins);
  await first.command("cloud_login", { email: EMAIL, password: MASTER });
  for (const title of ["Banco", "Correo"]) await first.command("add_entry", { entry: entry(title) });
  await first.command("trigger_sync");

  // The second device signs in through its window and draws them without any click.
  const second = await startHost(testhostPath, standins, { TOLVARIUM_TEST_SYNC_PERIOD_MS: String(PERIOD_MS) });
  const { page, pageErrors } = await signedInPage(second.host, EMAIL, MASTER);
  const titles = () => page.locator("[data-entry-item]").evaluateAll((rows) => rows.map((r) => r.textContent ?? ""));
  const shows = (list, wanted) => wanted.every((t) => list.some((text) => text.includes(t)));
  const drawn = await settled(titles, (list) => shows(list, ["Banco", "Correo"]), 5_000);
  check(shows(drawn, ["Banco", "Correo"]), "the sign-in's first pass is drawn without a click", drawn);
  await page.screenshot({ path: join(shotDir, "sync-second-device-signed-in.png") });

  // An entry added on the first device reaches the open window by the next background pass.
  await first.command("add_entry", { entry: entry("Nube") });
  await first.command("trigger_sync");
  const grown = await settled(titles, (list) => shows(list, ["Nube"]), 2 * PERIOD_MS + 2_000);
  check(shows(grown, ["Banco", "Correo", "Nube"]), "an entry added on the other device appears within a period", grown);
  await page.screenshot({ path: join(shotDir, "sync-second-device-background.png") });

  // A row written under another key: the status says one entry could not be synced, and the
  // account panel shows it.
  await standins.testRoute("POST", "tables/vault_entries", [{
    user_id: account.id, title_enc: "bm90IGEgY2lwaGVydGV4dA==", username_enc: "", password_enc: "", url_enc: "",
    notes_enc: "", category: "General", client_updated_at: "2030-01-01T00:00:00+00:00", is_deleted: false,
  }]);
  const status = await settled(() => second.command("get_sync_status"), (s) => s.failed_entries === 1, 3 * PERIOD_MS + 2_000);
  check(status.state === "Error" && status.error === "1 entrada no se pudo sincronizar", "the status names one entry not synced", status);
  await page.locator('button[data-action="account"]').click();
  const panel = page.getByRole("dialog", { name: es.cloud.title, exact: true });
  await panel.waitFor({ timeout: 20_000 });
  const alert = await settled(() => panel.locator('[role="alert"]').textContent().catch(() => ""),
    (text) => text.includes("1 entrada no se pudo sincronizar"), 3 * PERIOD_MS + 2_000);
  check(alert.includes("1 entrada no se pudo sincronizar"), "the account panel shows the entry not synced", alert);
  check((await panel.locator("[data-sync-state]").textContent()).includes(es.cloud.error), "the panel's state reads as an error");
  await page.screenshot({ path: join(shotDir, "sync-entry-not-synced.png") });

  check(pageErrors.length === 0, "no page errors", pageErrors);
}

await runBrowserTest(main, 240_000);
