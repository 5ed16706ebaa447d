// Browser test of the entry icons kept for the program's run, against the testhost and the
// stand-ins: the list's and the detail's icons come from the program's own origin, which asks the
// icon service once per host and size; a lock and unlock draws them again without asking it
// again, a host added since is still asked, the locked screen draws no icon, and the service
// hears the host alone.
// Screenshots go to build/screenshots/.
//
// Usage: node tests/e2e/session_icons_flow.mjs <tolvarium-testhost> <tolvarium-standins>

import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { check, runBrowserTest, startStandins } from "./harness.mjs";
import { addAccount, signedInPage, startHost } from "./session.mjs";
import { shotDir } from "./suite_files.mjs";

const [testhostPath, standinsPath] = process.argv.slice(2);
const WAIT = { timeout: 20_000 };
const EMAIL = "irene@example.com";
const MASTER = "contraseña-maestra-1";

const login = (title, url) => ({ entry: { title, username: "irene", password: "pw", url, notes: "", category: "General" } });

async function main() {
  mkdirSync(shotDir, { recursive: true });
  const standins = await startStandins(standinsPath);
  await addAccount(standins, EMAIL, MASTER);
  const { host, command } = await startHost(testhostPath, standins);
  const { page, pageErrors } = await signedInPage(host, EMAIL, MASTER);
  const pageAsked = [];
  page.on("request", (req) => req.url().includes("/favicons") && pageAsked.push(req.url()));

  // How many times the icon service was asked for each host at the list's size (24) and, as
  // "host@48", at the detail's.
  const serviceAsks = async () => {
    const counts = {};
    for (const r of await standins.testRoute("GET", "requests?path=/favicons")) {
      const query = new URLSearchParams(r.query);
      const key = query.get("sz") === "24" ? query.get("domain") : `${query.get("domain")}@${query.get("sz")}`;
      counts[key] = (counts[key] ?? 0) + 1;
    }
    return counts;
  };
  const detailIconDrawn = (title) =>
    page.locator("[data-entry-item]", { hasText: title }).click().then(() =>
      page.waitForFunction(() => {
        return [...document.querySelectorAll("img")].some((i) => i.getAttribute("src")?.includes("sz=48") && i.complete && i.naturalWidth > 0);
      }, null, WAIT));
  // Every drawn row's icon has loaded.
  const iconsDrawn = (count) =>
    page.waitForFunction((n) => {
      const icons = [...document.querySelectorAll("[data-entry-item] img")];
      return icons.length === n && icons.every((img) => img.complete && img.naturalWidth > 0);
    }, count, WAIT);
  const lockAndUnlock = async () => {
    await page.click('[data-action="lock"]');
    await page.waitForSelector('[data-screen="unlock"]', WAIT);
    check((await page.locator("img").count()) === 0, "the locked screen draws no icon");
    await page.screenshot({ path: join(shotDir, "session-icons-locked.png") });
    await page.fill('[data-view="idle"] input[autocomplete="current-password"]', MASTER);
    await page.click('[data-view="idle"] button[type="submit"]');
    await page.waitForSelector('[data-screen="main"]', WAIT);
  };

  await command("add_entry", login("Correo", "https://mail.example.com/inbox?session=abc"));
  await command("add_entry", login("Banco", "bank.example/login"));
  await command("add_entry", { entry: { title: "Nota", username: "", password: "texto", url: "https://note.example", notes: "", category: "General", entry_type: "note" } });
  await lockAndUnlock();
  await iconsDrawn(2);
  const src = await page.locator("[data-entry-item] img").first().getAttribute("src");
  check(src.startsWith("/__icon?"), "the list's icon is asked of the program's own origin", src);
  await detailIconDrawn("Correo");
  const first = await serviceAsks();
  check(first["mail.example.com"] === 1 && first["bank.example"] === 1 && first["mail.example.com@48"] === 1 && !first["note.example"],
    "the service was asked once for each login's host", first);

  await command("add_entry", login("Tienda", "https://shop.example/cart"));
  await lockAndUnlock();
  await iconsDrawn(3);
  await detailIconDrawn("Correo");
  await page.screenshot({ path: join(shotDir, "session-icons-unlocked-again.png") });
  const second = await serviceAsks();
  check(second["mail.example.com"] === 1 && second["bank.example"] === 1 && second["mail.example.com@48"] === 1,
    "a second unlock asks the service nothing for a host already fetched", second);
  check(second["shop.example"] === 1, "a host added since is asked once", second);
  const queries = (await standins.testRoute("GET", "requests?path=/favicons")).map((r) => r.query);
  check(queries.every((q) => /^domain=[a-z.]+&sz=\d+$/.test(q)), "the service hears the host and size alone", queries);
  check(pageAsked.length === 0, "the page itself never asked the service for the list's icons", pageAsked);

  check(pageErrors.length === 0, "no page errors", pageErrors);
}

runBrowserTest(main, 240_000);
