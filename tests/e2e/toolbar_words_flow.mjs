// Browser test of how the main window reads in either language, against the testhost and the
// stand-ins, by clicking and typing: the toolbar stays on one row at 1100 and 1280 px (and shows
// its words where there is room for all of them), the access log names every event in the
// interface's language, the detail shows a TOTP code as "123 456" with its custom fields and tags
// under their headings, the confirmation boxes carry the interface's button words, and the
// quick-access window shows each login's icon from the icon service, which hears the host alone.
// Screenshots go to build/screenshots/.
//
// Usage: node tests/e2e/toolbar_words_flow.mjs <tolvarium-testhost> <tolvarium-standins>

import { mkdirSync, readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { check, runBrowserTest, startStandins } from "./harness.mjs";
import { addAccount, signedInPage, startHost } from "./session.mjs";

const [testhostPath, standinsPath] = process.argv.slice(2);
const root = resolve(import.meta.dirname, "../..");
const shotDir = process.env.SCREENSHOT_DIR ?? join(root, "build/screenshots");
const tables = {
  es: JSON.parse(readFileSync(join(root, "ui/src/i18n/es.json"), "utf8")),
  en: JSON.parse(readFileSync(join(root, "ui/src/i18n/en.json"), "utf8")),
};
const WAIT = { timeout: 20_000 };
const EMAIL = "lucia@example.com";
const MASTER = "contraseña-maestra-1";
const TOTP_SECRET = "JBSWY3DPEHPK3PXP";

/** Where the toolbar's controls lie: their rows (distinct tops), and any that reaches past the
 *  toolbar's right edge or is cut by its own width. */
const toolbarLayout = (page) =>
  page.evaluate(() => {
    const bar = document.querySelector("[data-toolbar]");
    const box = bar.getBoundingClientRect();
    const controls = [...bar.children].filter((el) => el.getBoundingClientRect().width > 0 && !el.classList.contains("flex-1"));
    const tops = new Set(controls.map((el) => Math.round(el.getBoundingClientRect().top + el.getBoundingClientRect().height / 2)));
    const outside = controls.filter((el) => el.getBoundingClientRect().right > box.right + 0.5).map((el) => el.outerHTML.slice(0, 80));
    // A word cut by its own button (the health badge sits on the button's corner on purpose).
    const clipped = [...bar.querySelectorAll("button > span:not([data-health-badge])")]
      .filter((s) => s.getBoundingClientRect().width > 0 && s.getBoundingClientRect().right > s.parentElement.getBoundingClientRect().right + 0.5)
      .map((s) => s.parentElement.title);
    const words = [...bar.querySelectorAll("button > span")].filter((s) => s.getBoundingClientRect().width > 0).length;
    return { height: Math.round(box.height), rows: tops.size, outside, clipped, words };
  });

async function main() {
  mkdirSync(shotDir, { recursive: true });
  const standins = await startStandins(standinsPath);
  await addAccount(standins, EMAIL, MASTER);
  const { host, command, answerDialogs, recorded } = await startHost(testhostPath, standins);
  const { context, page, pageErrors } = await signedInPage(host, EMAIL, MASTER);
  const unlockAgain = async () => {
    await page.waitForSelector('[data-screen="unlock"]', WAIT);
    await page.fill('[data-view="idle"] input[autocomplete="current-password"]', MASTER);
    await page.click('[data-view="idle"] button[type="submit"]');
    await page.waitForSelector('[data-screen="main"]', WAIT);
  };

  // The widest toolbar: a team category (its search button shows) and a health badge.
  await command("team_create_category", { name: "Oficina" });
  await command("add_entry", {
    entry: {
      title: "Correo", username: "lucia", password: "abc", url: "https://mail.example.com/inbox?user=lucia#top", notes: "",
      category: "General", entry_type: "password", totp_secret: TOTP_SECRET,
      custom_fields: JSON.stringify([{ key: "PIN", value: "4321" }]), tags: "trabajo, correo",
    },
  });
  await command("add_entry", { entry: { title: "Receta", username: "", password: "harina", url: "", notes: "", category: "General", entry_type: "note" } });
  await page.click('[data-action="lock"]');
  await unlockAgain();

  for (const lang of ["es", "en"]) {
    const t = tables[lang];
    if (lang === "en") {
      await page.evaluate(() => localStorage.setItem("tolvarium_lang", "en"));
      await page.reload({ waitUntil: "load" });
      await unlockAgain();
    }
    await page.waitForSelector("[data-health-badge]", WAIT);
    await page.waitForSelector('[title="' + t.teamSearch.buttonTitle + '"]', WAIT);

    // One row at both widths; at a wide window the words stand beside the signs.
    for (const width of [1100, 1280, 1700]) {
      await page.setViewportSize({ width, height: 800 });
      await page.waitForTimeout(150);
      const layout = await toolbarLayout(page);
      check(layout.rows === 1 && layout.height < 48 && layout.outside.length === 0 && layout.clipped.length === 0,
        `the toolbar stays on one row at ${width} px (${lang})`, layout);
      if (width === 1700) check(layout.words >= 11, `and shows its words where all of them fit (${lang})`, layout);
      await page.screenshot({ path: join(shotDir, `toolbar-${width}-${lang}.png`), clip: { x: 0, y: 0, width, height: 120 } });
    }
    await page.setViewportSize({ width: 1280, height: 800 });

    // The detail: the code split, the custom fields and the tags under their headings.
    await page.locator("[data-entry-item]", { hasText: "Correo" }).click();
    await page.waitForFunction(() => /^\d{3} \d{3}$/.test(document.querySelector('[data-field="totp"] [data-value]')?.textContent ?? ""), null, WAIT);
    check(true, `the detail shows the TOTP code as "123 456" (${lang})`);
    const custom = await page.locator('[data-section="custom-fields"]').innerText();
    const tags = await page.locator('[data-section="tags"]').innerText();
    check(custom.toUpperCase().includes(t.entryDetail.customFields.toUpperCase()) && custom.includes("4321"), `the custom fields stand under their heading (${lang})`, custom);
    check(tags.toUpperCase().includes(t.entryDetail.tags.toUpperCase()) && tags.includes("trabajo"), `the tags stand under their heading (${lang})`, tags);
    await page.screenshot({ path: join(shotDir, `detail-headings-${lang}.png`) });

    // A confirmation box speaks the interface's language, buttons included.
    const before = (await recorded("dialog.message")).length;
    await answerDialogs(false);
    await page.locator('[data-detail] [data-action="delete"]').click();
    let asked = [];
    for (let i = 0; i < 50 && asked.length <= before; i++) {
      asked = await recorded("dialog.message");
      if (asked.length <= before) await page.waitForTimeout(100);
    }
    const words = asked.at(-1)?.buttons ?? [];
    check(JSON.stringify(words) === JSON.stringify([t.common.yes, t.common.no]), `the delete question's buttons read ${t.common.yes}/${t.common.no}`, asked.at(-1));
    check((await page.locator("[data-entry-item]", { hasText: "Correo" }).count()) === 1, "and No keeps the entry");

    // The access log: every event by its name in the interface's language.
    await page.locator(`button[title="${t.mainWindow.auditTitle}"]`).click();
    await page.waitForSelector("[data-log-row]", WAIT);
    const events = await page.$$eval("[data-log-row]", (rows) => rows.map((r) => [r.getAttribute("data-log-row"), r.children[1].textContent]));
    const raw = events.filter(([type, shown]) => shown === type || !t.audit.events[type] || shown !== t.audit.events[type]);
    check(events.length > 0 && raw.length === 0, `the access log names every event in ${lang}`, events);
    check(events.some(([type]) => type === "cloud_login"), "the sign-in is in the log", events);
    await page.screenshot({ path: join(shotDir, `access-log-${lang}.png`) });
    await page.keyboard.press("Escape");
  }

  // The quick-access window: the login's icon, served by the program (which asks the icon service
  // by host alone and keeps the image for the run), never asked of the service by the page.
  const quick = await context.newPage();
  await quick.setViewportSize({ width: 480, height: 580 });
  quick.on("pageerror", (err) => pageErrors.push(String(err)));
  const iconRequests = [];
  quick.on("request", (req) => req.url().includes("/favicons") && iconRequests.push(req.url()));
  await quick.goto(`${host.origin}/?label=quickaccess&token=${encodeURIComponent(host.token)}`, { waitUntil: "load" });
  await quick.waitForSelector("[data-entry-title]", WAIT);
  await quick.waitForFunction(() => !document.getElementById("splash"), null, WAIT);
  const icon = quick.locator('[data-entry-row] img');
  await icon.first().waitFor({ state: "attached", ...WAIT });
  const src = await icon.first().getAttribute("src");
  const asked = new URL(src, quick.url());
  check(asked.origin === new URL(host.origin).origin && asked.pathname === "/__icon", "the quick-access window's icon comes from the program", src);
  check(asked.searchParams.get("domain") === "mail.example.com" && asked.searchParams.get("sz") === "24" && !src.includes("inbox"),
    "the quick-access window shows the login's icon, asked by host alone", src);
  check(iconRequests.length === 0, "the quick-access page never asks the icon service itself", iconRequests);
  check((await icon.count()) === 1, "the note keeps its type icon", await icon.count());
  await quick.screenshot({ path: join(shotDir, "quickaccess-icons-en.png") });

  check(pageErrors.length === 0, "no page errors", pageErrors);
}

runBrowserTest(main, 330_000);
