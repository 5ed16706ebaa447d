// Browser test of the settings tabs that show native state, against the testhost and the
// stand-ins: the Discord tab shows a link made in the browser once the user comes back to the
// tab, without "Comprobar estado"; the extension tab shows a token renewed elsewhere on its next
// selection; what was typed in another tab is still there. Screenshots in both languages go to
// build/screenshots/.
//
// Usage: node tests/e2e/settings_tabs_flow.mjs <tolvarium-testhost> <tolvarium-standins>

import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { check, runBrowserTest, settled, startStandins } from "./harness.mjs";
import { addAccount, chooseLanguage, signedInPage, startHost } from "./session.mjs";
import { en, es, root, shotDir } from "./suite_files.mjs";

const [testhostPath, standinsPath] = process.argv.slice(2);
const WAIT = { timeout: 20_000 };
const EMAIL = "irene@example.com";
const MASTER = "contraseña-maestra-1";

async function main() {
  mkdirSync(shotDir, { recursive: true });
  const standins = await startStandins(standinsPath);
  await addAccount(standins, EMAIL, MASTER);
  const { host, command, recorded } = await startHost(testhostPath, standins);
  const { page, pageErrors } = await signedInPage(host, EMAIL, MASTER);

  const settings = page.locator('[data-panel="settings"]');
  await page.locator(`button[title="${es.mainWindow.settings}"]`).click();
  await settings.waitFor(WAIT);
  const tab = async (id) => {
    await settings.locator(`[data-tab="${id}"]`).click();
    await settings.locator(`[data-tab-body="${id}"]`).waitFor(WAIT);
  };
  const discordState = () => settings.locator("[data-discord]").getAttribute("data-discord").catch(() => null);

  // Something typed in the account tab, left unsaved while the other tabs are looked at.
  await settings.locator('input[name="display_name"]').fill("Irene sin guardar");

  // --- Discord: linked in the browser, shown on coming back to the tab -----------------------
  await tab("discord");
  check((await settled(discordState, (s) => s === "unlinked")) === "unlinked", "the account starts without a Discord link");
  await settings.locator('[data-discord="unlinked"] button').first().click();
  const opened = await settled(async () => (await recorded("opener.open_url")).map((c) => c.url),
    (urls) => urls.some((u) => u.includes("/worker/discord-link")));
  const linkUrl = opened.find((u) => u.includes("/worker/discord-link"));
  check(linkUrl !== undefined, "connecting opens the linking page in the browser", opened);
  // The browser: the user completes the link there.
  const linked = await fetch(linkUrl);
  check(linked.ok, "the linking page links the account", linked.status);
  await tab("extension");
  await tab("discord");
  const afterReturn = await settled(discordState, (s) => s === "linked", 5_000);
  check(afterReturn === "linked", "coming back to the tab shows the link, with no click on check status", afterReturn);
  check((await settings.locator('[data-discord="linked"]').textContent()).includes("usuario_prueba"), "and names the linked account");
  await page.screenshot({ path: join(shotDir, "settings-tabs-discord-linked.png") });

  // --- Extension: a token renewed elsewhere shows on the tab's next selection ------------------
  await tab("extension");
  const tokenField = settings.locator('input[name="extension_token"]');
  const first = await settled(() => tokenField.inputValue(), (v) => v !== es.common.loading);
  const renewed = await command("reset_extension_token");
  check(renewed !== first, "the token is renewed outside the panel");
  await tab("equipo");
  await tab("extension");
  const shown = await settled(() => tokenField.inputValue(), (v) => v === renewed, 5_000);
  check(shown === renewed, "the extension tab shows the renewed token on its next selection");

  // --- What was typed stays -------------------------------------------------------------------
  await tab("cuenta");
  check((await settings.locator('input[name="display_name"]').inputValue()) === "Irene sin guardar", "the account tab keeps what was typed in it");

  // --- The same in English --------------------------------------------------------------------
  await chooseLanguage(page, "en", en.settings.title, es.mainWindow.settings);
  await tab("discord");
  check((await settled(discordState, (s) => s === "linked")) === "linked", "in English the tab shows the link too");
  check((await settings.locator('[data-discord="linked"]').textContent()).includes(en.settings.discord.linkedAs), "with the English caption");
  await page.screenshot({ path: join(shotDir, "settings-tabs-discord-linked-en.png") });

  check(pageErrors.length === 0, "no script errors on the page", pageErrors);
}

await runBrowserTest(main, 240_000);
