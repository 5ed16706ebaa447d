// Browser test of the send panel, the account panel and the onboarding tour against the testhost
// and the stand-ins: the tour of a new account runs once (its steps, keys and the last one's
// Enter) and not again after a sign-out and sign-in; a send made of a note only is created,
// its link opens on the stand-ins' share page, and the list shows it spent; the account panel
// syncs and signs out. Screenshots go to build/screenshots/.
//
// Usage: node tests/e2e/send_tour_flow.mjs <tolvarium-testhost> <tolvarium-standins>

import { mkdirSync, readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { check, runBrowserTest, startStandins } from "./harness.mjs";
import { addAccount, signedInPage, startHost } from "./session.mjs";

const [testhostPath, standinsPath] = process.argv.slice(2);
const root = resolve(import.meta.dirname, "../..");
const shotDir = process.env.SCREENSHOT_DIR ?? join(root, "build/screenshots");
const es = JSON.parse(readFileSync(join(root, "ui/src/i18n/es.json"), "utf8"));
const WAIT = { timeout: 20_000 };
const EMAIL = "nuria@example.com";
const MASTER = "contraseña-maestra-1";

async function main() {
  mkdirSync(shotDir, { recursive: true });
  const standins = await startStandins(standinsPath);
  await addAccount(standins, EMAIL, MASTER);
  const { host, command } = await startHost(testhostPath, standins);
  const { context, page, pageErrors } = await signedInPage(host, EMAIL, MASTER, { keepTour: true });

  // --- The tour of a new account -------------------------------------------------------------
  const card = page.locator("[data-tour-card]");
  await card.waitFor(WAIT);
  check((await card.textContent()).includes(es.onboarding.welcome.title) && (await page.locator("[data-tour-backdrop]").count()) === 1,
    "the tour starts with the centred welcome card over a dark layer");
  const box = await card.boundingBox();
  check(Math.abs(box.x - (1280 - 320) / 2) < 1 && Math.abs(box.y - (800 - 200) / 2) < 1, "the welcome card is centred", box);
  await page.screenshot({ path: join(shotDir, "tour-welcome.png") });
  await page.keyboard.press("ArrowRight");
  await page.locator('[data-tour-layer][data-step="1"] [data-tour-highlight]').waitFor(WAIT);
  await page.screenshot({ path: join(shotDir, "tour-sidebar.png") });
  await card.locator("[data-action=next]").click();
  await page.locator('[data-tour-layer][data-step="2"]').waitFor(WAIT);
  const search = await page.locator('[data-tour="search"]').boundingBox();
  const searchCard = await card.boundingBox();
  check(Math.abs(searchCard.y - (search.y + search.height + 8 + 14)) < 1, "the search step's card sits 14 px under the highlight", [search, searchCard]);
  await page.keyboard.press("ArrowLeft");
  await page.locator('[data-tour-layer][data-step="1"]').waitFor(WAIT);
  for (const step of [2, 3, 4, 5]) {
    await page.keyboard.press("Enter");
    await page.locator(`[data-tour-layer][data-step="${step}"]`).waitFor(WAIT);
  }
  check((await card.locator("[data-action=next]").textContent()) === es.onboarding.done, "the last step offers “Listo”");
  await page.screenshot({ path: join(shotDir, "tour-settings.png") });
  await page.keyboard.press("Enter");
  await page.locator("[data-tour-layer]").waitFor({ state: "detached" });
  check((await command("vault_get_setting", { key: "tutorial_seen" })) === "true", "Enter on the last step closes the tour and marks it seen");

  // The replay from the settings starts at the welcome card again; Escape ends it.
  await page.locator(`button[title="${es.mainWindow.settings}"]`).click();
  await page.locator("[data-action=replay-tutorial]").click();
  await page.locator('[data-tour-layer][data-step="0"]').waitFor(WAIT);
  await page.keyboard.press("Escape");
  await page.locator("[data-tour-layer]").waitFor({ state: "detached" });

  // --- Send: a note only, opened on the share page ------------------------------------------
  await page.locator(`button[title="${es.send.buttonTitle}"]`).click();
  const send = page.getByRole("dialog", { name: es.send.title, exact: true });
  await send.getByText(es.send.empty).waitFor(WAIT);
  await send.locator('[data-tab="create"]').click();
  const submit = send.locator('[data-form="send"] button[type="submit"]');
  await send.locator('input[name="send_name"]').fill("   ");
  await send.locator('textarea[name="send_note"]').fill("la clave está en el cajón");
  check(await submit.isDisabled(), "a name of spaces keeps the button disabled");
  await send.locator('input[name="send_name"]').fill("Cajón");
  await send.locator('[data-expiry="1"]').click();
  await send.locator('[data-views="3"]').click();
  await page.screenshot({ path: join(shotDir, "panel-send-form.png") });
  await submit.click();
  await send.locator("[data-send-created]").waitFor(WAIT);
  const url = await send.locator('input[name="send_url"]').inputValue();
  check(url.startsWith(`${standins.base}/share?id=`) && url.includes("#key="), "the created link points at the share page", url);
  await page.screenshot({ path: join(shotDir, "panel-send-created.png") });
  const share = await context.newPage();
  await share.goto(url);
  await share.waitForFunction(() => document.getElementById("note")?.textContent !== "", null, WAIT);
  check((await share.textContent("#note")) === "la clave está en el cajón" && (await share.textContent("#name")) === "Cajón", "the share page shows the note");
  await share.close();
  await send.locator("[data-action=create-another]").click();
  check((await send.locator('[data-expiry="24"]').getAttribute("aria-pressed")) === "true" && (await send.locator('[data-views="1"]').getAttribute("aria-pressed")) === "true"
    && (await send.locator('input[name="send_name"]').inputValue()) === "", "“Crear otro” starts afresh with 24 hours and one view");
  await send.locator('[data-tab="list"]').click();
  await send.locator('[data-send="Cajón"]').waitFor(WAIT);
  check((await send.locator('[data-send="Cajón"]').textContent()).includes(es.send.viewsCount.replace("{{used}}", "1").replace("{{max}}", "3")),
    "the list counts the view", await send.locator('[data-send="Cajón"]').textContent());
  await page.screenshot({ path: join(shotDir, "panel-send-list.png") });
  await send.getByRole("button", { name: es.common.close }).last().click();

  // --- The account panel: a sync, then signing out, then the tour does not come back ----------
  await page.locator("[data-action=account]").click();
  const cloud = page.getByRole("dialog", { name: es.cloud.title, exact: true });
  await cloud.waitFor(WAIT);
  await cloud.locator("[data-action=sync]").click();
  await page.waitForFunction(() => document.querySelector('[data-panel="cloud"] [data-sync-state]')?.getAttribute("data-sync-state") === "Ok", null, { timeout: 60_000 });
  await page.screenshot({ path: join(shotDir, "panel-cloud.png") });
  await cloud.locator("[data-action=logout]").click();
  await page.waitForSelector('[data-form="login"]', WAIT);
  await page.fill('[data-form="login"] input[type="email"]', EMAIL);
  await page.fill('[data-form="login"] input[autocomplete="current-password"]', MASTER);
  await page.click('[data-form="login"] button[type="submit"]');
  await page.waitForSelector('[data-screen="main"]', { timeout: 60_000 });
  await page.waitForTimeout(1500);
  check((await page.locator("[data-tour-layer]").count()) === 0, "the tour does not run again for the same account");

  check(pageErrors.length === 0, "no script errors on the page", pageErrors);
}

await runBrowserTest(main, 300_000);
