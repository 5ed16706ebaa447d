// Browser test of the main window's panels against the testhost and the stand-ins: generator,
// health (with the breach check against the stand-in range service), trash, import and export,
// access log and automatic backups. The vault is prepared through the command route; everything
// on the page is typing and clicking. Files are picked through the page's file chooser and saved
// through its downloads; the folder of the automatic backups and the confirmations are answered
// through the testhost's recorded dialog answers. Screenshots go to build/screenshots/.
//
// Usage: node tests/e2e/panels_flow.mjs <tolvarium-testhost> <tolvarium-standins>
// Environment: TOLVARIUM_UI_DIR (ui/, for playwright-core), CHROMIUM (default /usr/bin/chromium),
// SCREENSHOT_DIR (default build/screenshots).

import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { check, launchChromium, runBrowserTest, skip, startStandins, startTesthost, tempDir } from "./harness.mjs";
import { addAccount } from "./session.mjs";

const [testhostPath, standinsPath] = process.argv.slice(2);
const root = resolve(import.meta.dirname, "../..");
const shotDir = process.env.SCREENSHOT_DIR ?? join(root, "build/screenshots");
const es = JSON.parse(readFileSync(join(root, "ui/src/i18n/es.json"), "utf8"));

const OVERALL_LIMIT_MS = 420_000;
const WAIT = { timeout: 20_000 };
const EMAIL = "ana@example.com";
const MASTER = "contraseña-maestra-1";
const BREACHED = "Filtrada-Unica-99!Zq";
const SHARED = "Compartida-Larga-2024!xQ";

function findFile(dir, matches) {
  for (const item of readdirSync(dir, { withFileTypes: true })) {
    const path = join(dir, item.name);
    if (item.isDirectory()) {
      const found = findFile(path, matches);
      if (found) return found;
    } else if (matches(item.name)) return path;
  }
  return null;
}

async function main() {
  mkdirSync(shotDir, { recursive: true });
  const standins = await startStandins(standinsPath);
  await addAccount(standins, EMAIL, MASTER);
  const host = await startTesthost(testhostPath, { ...standins.env, TOLVARIUM_PWNED_URL: `${standins.base}/pwned` });
  const { origin, token } = host;
  const headers = { "X-Testhost-Token": token, "Content-Type": "application/json" };
  const command = async (cmd, args = {}) => {
    const answer = await host.ipc(cmd, args);
    if (!answer.ok) throw new Error(`${cmd}: ${answer.error}`);
    return answer.value;
  };
  const bound = async (cmd) => !/^Command \S+ not found$/.test((await host.ipc(cmd, {})).error ?? "");
  const answerDialogs = (...answers) =>
    fetch(`${origin}/__test/dialog-answers`, { method: "POST", headers, body: JSON.stringify({ answers }) });
  const files = tempDir("tolvarium-e2e-panels-");

  const add = (title, password, extra = {}) =>
    command("add_entry", { entry: { title, username: `${title.toLowerCase().replace(/\s+/g, ".")}@example.com`, password, url: "", notes: "", category: "General", ...extra } });

  const context = await launchChromium(token);
  await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin });
  const page = context.pages()[0] ?? (await context.newPage());
  await page.setViewportSize({ width: 1280, height: 800 });
  const pageErrors = [];
  page.on("pageerror", (err) => pageErrors.push(String(err)));
  // The tour a new vault shows has its own test; here it is skipped as soon as it appears.
  await page.addInitScript(() => new MutationObserver(() => document.querySelector("[data-tour-card] [data-action=skip]")?.click()).observe(document, { subtree: true, childList: true }));
  // Every text the panels' message lines show, also those a closing panel shows only briefly.
  await page.addInitScript(() => {
    localStorage.setItem("tolvarium_lang", "es");
    window.__messages = [];
    new MutationObserver(() => {
      for (const el of document.querySelectorAll("[data-message]")) {
        const text = `${el.getAttribute("data-message")}:${el.textContent}`;
        if (window.__messages.at(-1) !== text) window.__messages.push(text);
      }
    }).observe(document, { subtree: true, childList: true, characterData: true });
  });
  const messages = () => page.evaluate(() => window.__messages.splice(0));
  await page.goto(`${origin}/?label=main&token=${encodeURIComponent(token)}`, { waitUntil: "load" });
  await page.waitForFunction(() => !document.getElementById("splash"), null, WAIT);
  await page.waitForSelector('[data-form="login"]', WAIT);
  await page.fill('[data-form="login"] input[type="email"]', EMAIL);
  await page.fill('[data-form="login"] input[autocomplete="current-password"]', MASTER);
  await page.click('[data-form="login"] button[type="submit"]');
  await page.waitForSelector('[data-screen="main"]', { timeout: 60_000 });

  // A team category, which the main window lists once it is shown again after the unlock below.
  const team = await command("team_create_category", { name: "Equipo" });

  // The vault the health panel reports on: one weak, one old, two reused and one breached login.
  await add("Débil", "abc");
  const oldId = await add("Antigua", "Antigua-Pero-Fuerte-77!k");
  await add("Reusada A", SHARED);
  await add("Reusada B", SHARED);
  const breachedId = await add("Filtrada", BREACHED);
  const vaultFile = findFile(host.dataHome, (name) => /^vault-.+\.db$/.test(name));
  execFileSync("sqlite3", [vaultFile, `UPDATE entries SET updated_at = '2020-01-01T00:00:00+00:00' WHERE id = ${oldId}`]);
  await standins.testRoute("POST", "pwned", { password: BREACHED, count: 4242 });

  // Locked, a wrong master password, then the right one: the lists come back with the entries,
  // and the access log holds the unlocks.
  await page.click(`button[title="${es.mainWindow.lockTitle.replace("{{shortcut}}", "Ctrl+L")}"]`);
  const unlockWith = async (password) => {
    await page.fill('[data-view="idle"] input[autocomplete="current-password"]', password);
    await page.click('[data-view="idle"] button[type="submit"]');
  };
  await page.waitForSelector('[data-screen="unlock"]', WAIT);
  await unlockWith("no-es-la-clave");
  await page.waitForSelector('[data-screen="unlock"] p.text-red', WAIT);
  await unlockWith(MASTER);
  await page.waitForSelector('[data-screen="main"] [data-entry-item]', { timeout: 60_000 });

  const toolbar = (key) => page.locator(`button[title="${es.mainWindow[key]}"]`);
  const panel = (name) => page.getByRole("dialog", { name: es[name].title, exact: true });
  const openPanel = async (key, name) => {
    await toolbar(key).click();
    await panel(name).waitFor(WAIT);
    return panel(name);
  };
  const shoot = (name) => page.screenshot({ path: join(shotDir, `panel-${name}.png`) });
  const titles = async () => (await command("get_entries", { category: null, search: "" })).map((e) => e.title).sort();

  // --- Generator -------------------------------------------------------------------------
  {
    const gen = await openPanel("generatorTitle", "generator");
    const shown = gen.locator("[data-generated]");
    const value = async () => (await shown.textContent()) ?? "";
    const waitChange = async (before) => {
      await page.waitForFunction(
        ([sel, old]) => {
          const text = document.querySelector(sel)?.textContent ?? "";
          return text !== old && text !== "Generando…";
        },
        ['[data-panel="generator"] [data-generated]', before],
        WAIT,
      );
      return value();
    };
    let pw = await waitChange("");
    check(pw.length === 20, "the generator opens with a 20-character password", pw);
    await page.waitForFunction(() => document.querySelector("[data-strength-label]")?.textContent !== "", null, WAIT);
    await page.waitForTimeout(400); // the strength bar grows into place
    check(["Fuerte", "Muy fuerte"].includes(await gen.locator("[data-strength-label]").textContent()), "a default password is rated strong");
    await shoot("generator-password");

    await gen.locator('input[name="length"]').fill("32");
    pw = await waitChange(pw);
    check(pw.length === 32 && (await gen.locator("[data-length]").textContent()) === "32", "the length slider makes a 32-character password", pw);
    for (const option of ["symbols", "digits", "upper"]) {
      await gen.locator(`[data-option="${option}"]`).click();
      pw = await waitChange(pw);
    }
    check(/^[a-z]{32}$/.test(pw), "with only lower case on, the password is lower case", pw);
    await gen.locator('[data-option="lower"]').click();
    pw = await waitChange(pw);
    check(/^[A-Za-z0-9]{32}$/.test(pw) && /[a-z]/.test(pw) && /[A-Z]/.test(pw) && /\d/.test(pw),
      "with every class off, the generator falls back to letters of both cases and digits", pw);

    // A digits-only preset of 12, kept in local storage and applied again later.
    await gen.locator('[data-option="digits"]').click();
    pw = await waitChange(pw);
    await gen.locator('input[name="length"]').fill("12");
    pw = await waitChange(pw);
    check(/^\d{12}$/.test(pw), "digits only of length 12", pw);
    await gen.getByRole("button", { name: es.generator.savePreset }).click();
    await gen.locator('input[name="preset_name"]').fill("   ");
    await gen.locator('input[name="preset_name"]').press("Enter");
    check((await gen.locator("[data-presets] button[title]").count()) === 0, "a preset with a blank name is not saved");
    await gen.locator('input[name="preset_name"]').fill("PIN");
    await gen.locator('input[name="preset_name"]').press("Enter");
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem("generator_presets") ?? "[]"));
    check(stored.length === 1 && stored[0].name === "PIN" && stored[0].opts.length === 12 && stored[0].opts.digits === true && stored[0].opts.upper === false,
      "the preset is stored with its options", stored);
    await gen.locator('[data-option="upper"]').click();
    pw = await waitChange(pw);
    await gen.locator('input[name="length"]').fill("40");
    pw = await waitChange(pw);
    await gen.locator('[data-presets] button[title="PIN"]').click();
    pw = await waitChange(pw);
    check(/^\d{12}$/.test(pw), "applying the preset brings back digits only of length 12", pw);

    await gen.getByRole("button", { name: es.generator.copy }).first().click();
    await gen.getByRole("button", { name: es.generator.copied }).waitFor(WAIT);
    check((await page.evaluate(() => navigator.clipboard.readText())) === pw, "copy puts the password on the clipboard");

    await gen.getByRole("tab", { name: es.generator.tabPassphrase }).click();
    let phrase = await waitChange("");
    check(phrase.split("-").length === 4, "the passphrase opens with four words joined by -", phrase);
    await gen.locator('input[name="words"]').fill("6");
    phrase = await waitChange(phrase);
    check(phrase.split("-").length === 6 && (await gen.textContent()).includes("6 palabras"), "six words on the slider give six words", phrase);
    for (const [separator, what] of [[".", "a dot"], [" ", "a space"], ["_", "an underscore"]]) {
      await gen.locator('select[name="separator"]').selectOption(separator);
      phrase = await waitChange(phrase);
      check(phrase.split(separator).length === 6, `the separator ${what} joins the six words`, phrase);
    }
    await gen.locator('select[name="separator"]').selectOption("");
    phrase = await waitChange(phrase);
    check(/^[^\s._-]+$/u.test(phrase), "no separator joins the words without any character", phrase);
    await gen.locator('input[name="words"]').fill("8");
    phrase = await waitChange(phrase);
    await gen.locator('select[name="separator"]').selectOption("-");
    phrase = await waitChange(phrase);
    check(phrase.split("-").length === 8, "the slider's top is eight words", phrase);
    await shoot("generator-passphrase");
    await page.keyboard.press("Escape");
    await panel("generator").waitFor({ state: "detached" });
    check(true, "Escape closes the generator");
  }

  // --- Health ----------------------------------------------------------------------------
  {
    const health = await openPanel("healthTitle", "health");
    await health.locator("[data-score]").waitFor(WAIT);
    const count = async (tile) => Number(await health.locator(`[data-tile="${tile}"] [data-count]`).textContent());
    check((await count("weak")) === 1 && (await count("old")) === 1 && (await count("reused")) === 2 && (await count("breached")) === 0,
      "the tiles count one weak, one old and two reused logins", [await count("weak"), await count("old"), await count("reused"), await count("breached")]);
    check((await health.locator("[data-score]").textContent()) === "76" && (await health.locator("[data-rating]").textContent()) === "Buena",
      "the score is 100 − (8 + 4 + 12) = 76, Buena");
    check((await health.locator('[data-tile="breached"]').textContent()).includes(es.health.issues.breachedNotChecked), "the breached tile is not checked yet");
    check((await health.locator('[data-tile="breached"] [data-view-entries]').count()) === 0, "a tile with 0 has no link to its entries");
    await shoot("health");
    await health.locator('[data-tile="reused"] [data-view-entries]').click();
    await panel("health").waitFor({ state: "detached" });
    const rows = await page.locator("[data-entry-item]").allTextContents();
    check(rows.length === 2 && rows.every((r) => r.includes("Reusada")), "“Ver entradas” limits the list to the reused logins", rows);
    await page.keyboard.press("Escape");

    if (await bound("vault_check_pwned")) {
      const rangeRequests = async () => (await standins.testRoute("GET", "requests")).filter((r) => r.path.startsWith("/pwned/range/")).length;
      const h = await openPanel("healthTitle", "health");
      await h.locator("[data-score]").waitFor(WAIT);
      const fault = await standins.testRoute("POST", "faults", { path: "/pwned/range/*", status: 503, body: "unavailable" });
      await h.getByRole("button", { name: es.health.hibp.check }).click();
      await h.locator("[data-breach-error]").waitFor(WAIT);
      check(!(await h.textContent()).includes(es.health.hibp.allClear), "a failing range service is an error, not a clean vault", await h.locator("[data-breach-error]").textContent());
      check((await page.evaluate(() => sessionStorage.getItem("tv.hibp.lastCheck"))) === null, "a failed check is not stored");
      await shoot("health-breach-error");
      await standins.testRoute("DELETE", `faults?id=${fault.id}`);
      await h.getByRole("button", { name: es.health.hibp.check }).click();
      await h.locator("[data-breach-result]").waitFor(WAIT);
      check((await h.locator("[data-breach-result]").textContent()) === "⚠ 1 contraseña filtrada", "the breached password is found", await h.locator("[data-breach-result]").textContent());
      check((await h.locator("[data-score]").textContent()) === "64" && (await h.locator("[data-rating]").textContent()) === "Regular", "one breach takes the score to 64, Regular");
      await shoot("health-breached");
      await h.getByRole("button", { name: es.common.close }).click();
      const before = await rangeRequests();
      const again = await openPanel("healthTitle", "health");
      await again.locator("[data-breach-result]").waitFor(WAIT);
      check((await rangeRequests()) === before && (await again.locator('[data-tile="breached"] [data-count]').textContent()) === "1",
        "reopening shows the stored result without a new request");
      await again.getByRole("button", { name: es.common.close }).click();
      await command("delete_entry", { id: breachedId });
      await command("purge_entry", { id: breachedId });
      const clean = await openPanel("healthTitle", "health");
      await clean.getByRole("button", { name: es.health.hibp.retry }).click();
      await page.waitForFunction(() => document.querySelector("[data-breach-result]")?.textContent?.startsWith("✓"), null, WAIT);
      check((await clean.locator("[data-breach-result]").textContent()) === es.health.hibp.allClear, "without the breached login the check is clean");
      await clean.getByRole("button", { name: es.common.close }).click();
    } else {
      skip("the breach check of the whole vault", "vault_check_pwned is not in the native command bindings yet");
      await command("delete_entry", { id: breachedId });
      await command("purge_entry", { id: breachedId });
    }
  }

  // --- Trash -----------------------------------------------------------------------------
  {
    const ids = [];
    for (const title of ["Papelera A", "Papelera B", "Papelera C"]) {
      const id = await add(title, "x");
      await command("delete_entry", { id });
      ids.push(id);
    }
    const trash = await openPanel("trash", "trash");
    await trash.locator("[data-trash-row]").first().waitFor(WAIT);
    check((await trash.locator("[data-trash-row]").count()) === 3 && (await trash.locator('[data-testid="panel-count"]').textContent()) === "3", "the trash lists its three entries with their count");
    await shoot("trash");
    await trash.locator(`[data-trash-row="${ids[0]}"] [data-restore]`).click();
    await trash.locator(`[data-trash-row="${ids[0]}"]`).waitFor({ state: "detached" });
    await page.locator("[data-entry-item]", { hasText: "Papelera A" }).waitFor(WAIT);
    check(true, "a restored entry is back in the main list at once");
    await answerDialogs(false);
    await trash.locator(`[data-trash-row="${ids[1]}"] [data-purge]`).click();
    await page.waitForTimeout(300);
    check((await trash.locator(`[data-trash-row="${ids[1]}"]`).count()) === 1 && (await command("get_trash")).length === 2, "declining the purge changes nothing");
    await answerDialogs(true);
    await trash.locator(`[data-trash-row="${ids[1]}"] [data-purge]`).click();
    await trash.locator(`[data-trash-row="${ids[1]}"]`).waitFor({ state: "detached" });
    check((await command("get_trash")).map((e) => e.id).join() === String(ids[2]), "a purged entry is gone for good");
    await trash.getByRole("button", { name: es.trash.vaciar }).click();
    check((await trash.textContent()).includes("¿Eliminar 1 entrada definitivamente?"), "emptying asks again inline with the count");
    await trash.getByRole("button", { name: es.common.cancel }).click();
    await trash.getByRole("button", { name: es.trash.vaciar }).click();
    await trash.getByRole("button", { name: es.common.confirm }).click();
    await trash.locator("[data-trash-empty]").waitFor(WAIT);
    check((await trash.locator("footer").count()) === 0 && (await trash.locator('[data-testid="panel-count"]').count()) === 0 && (await command("get_trash")).length === 0,
      "after emptying the trash shows its empty state, without footer or count");
    await shoot("trash-empty");
    await page.keyboard.press("Escape");
  }

  // --- Import and export -----------------------------------------------------------------
  const importFile = async (format, path, { target } = {}) => {
    const io = await openPanel("importExportTitle", "importExport");
    await io.locator('[data-tab="import"]').click();
    await io.locator(`[data-format="${format}"]`).click();
    if (target) await io.locator('select[name="target"]').selectOption(target);
    const [chooser] = await Promise.all([page.waitForEvent("filechooser", WAIT), io.locator("[data-import-file]").click()]);
    await chooser.setFiles(path);
    // A success shows its result until dismissed; a failure shows its message.
    await page.waitForFunction(
      () => document.querySelector('[data-panel="importExport"] [data-import-result]') || document.querySelector('[data-panel="importExport"] [data-message="error"]'),
      null, WAIT,
    );
    const msgs = await messages();
    if (await panel("importExport").count()) await page.keyboard.press("Escape");
    return msgs.at(-1) ?? "";
  };
  const write = (name, text) => {
    const path = join(files, name);
    writeFileSync(path, text);
    return path;
  };
  const newTitles = async (before) => (await titles()).filter((t) => !before.includes(t));
  const entryNamed = async (title) => (await command("get_entries", { category: null, search: "" })).find((e) => e.title === title);

  {
    const ownCsv = write("own.csv",
      'title,username,password,url,notes,category,type,tags\n' +
      'Correo casa,ana@example.com,"p,w""1",https://mail.example,"Primera línea\nsegunda, con coma\ny ""comillas""",Casa,password,"a, b"\n' +
      'Nota larga,,"texto\nde la nota",,,Casa,note,\n');
    let before = await titles();
    let msg = await importFile("csv", ownCsv);
    check(msg === "ok:✓ 2 entradas importadas correctamente", "own CSV: the success names two entries", msg);
    check(JSON.stringify(await newTitles(before)) === JSON.stringify(["Correo casa", "Nota larga"]), "own CSV: exactly its two entries", await newTitles(before));
    const correo = await entryNamed("Correo casa");
    check(correo?.notes === 'Primera línea\nsegunda, con coma\ny "comillas"' && (await command("get_password", { id: correo.id })) === 'p,w"1',
      "own CSV: the multi-line note and the quoted password arrive whole", correo?.notes);

    const bitwarden = write("bitwarden.json", JSON.stringify({
      items: [
        { type: 1, name: "Git BW", notes: "dos\nlíneas", login: { username: "dev", password: "bw-pass", uris: [{ uri: "https://git.example" }] } },
        { type: 2, name: "Nota BW", notes: "secreta" },
      ],
    }));
    before = await titles();
    msg = await importFile("bitwarden", bitwarden);
    check(msg.startsWith("ok:✓ 2") && JSON.stringify(await newTitles(before)) === JSON.stringify(["Git BW", "Nota BW"]), "Bitwarden: exactly its two entries", [msg, await newTitles(before)]);

    const onePassword = write("1password.csv",
      'Title,Website,Username,Password,Notes\n"Banco 1P",https://bank.example,bob,"1p-pass","línea 1\nlínea 2, y más"\nForo 1P,https://foro.example,bo,pw2,\n');
    before = await titles();
    msg = await importFile("1password", onePassword);
    const banco = await entryNamed("Banco 1P");
    check(msg.startsWith("ok:✓ 2") && JSON.stringify(await newTitles(before)) === JSON.stringify(["Banco 1P", "Foro 1P"]) &&
      banco?.notes === "línea 1\nlínea 2, y más" && banco?.url === "https://bank.example" && banco?.category === "Importado 1Password",
      "1Password: exactly its two entries, the multi-line note whole, website as address", [msg, banco]);

    const lastPass = write("lastpass.csv",
      'url,username,password,totp,extra,name,grouping,fav\nhttps://a.example,ana,lp1,,"nota\nlarga",Alfa LP,Trabajo,0\nhttps://b.example,bo,lp2,,,Beta LP,,0\n');
    before = await titles();
    msg = await importFile("lastpass", lastPass);
    const alfa = await entryNamed("Alfa LP");
    const beta = await entryNamed("Beta LP");
    check(msg.startsWith("ok:✓ 2") && JSON.stringify(await newTitles(before)) === JSON.stringify(["Alfa LP", "Beta LP"]) &&
      alfa?.category === "Trabajo" && alfa?.notes === "nota\nlarga" && beta?.category === "Importado LastPass",
      "LastPass: exactly its two entries, folder as category", [msg, alfa?.category, beta?.category]);

    const kpEntry = (title, password, history = "") =>
      `<Entry><UUID>x</UUID><String><Key>Title</Key><Value>${title}</Value></String><String><Key>UserName</Key><Value>kp</Value></String>` +
      `<String><Key>Password</Key><Value ProtectInMemory="True">${password}</Value></String><String><Key>URL</Key><Value>https://kp.example</Value></String>` +
      `<String><Key>Notes</Key><Value>n1\nn2</Value></String>${history}</Entry>`;
    const keePass = write("keepass.xml",
      `<?xml version="1.0" encoding="utf-8" standalone="yes"?>\n<KeePassFile><Meta><Generator>x</Generator></Meta><Root><Group><Name>Raíz</Name>` +
      kpEntry("Servidor KP", "kp-now", `<History>${kpEntry("Servidor KP", "kp-old-1")}${kpEntry("Servidor KP viejo", "kp-old-2")}</History>`) +
      kpEntry("Router KP", "kp-router") + `</Group></Root></KeePassFile>`);
    before = await titles();
    msg = await importFile("keepass", keePass);
    const servidor = (await command("get_entries", { category: null, search: "" })).filter((e) => e.title === "Servidor KP");
    check(msg.startsWith("ok:✓ 2") && JSON.stringify(await newTitles(before)) === JSON.stringify(["Router KP", "Servidor KP"]) && servidor.length === 1 &&
      (await command("get_password", { id: servidor[0].id })) === "kp-now",
      "KeePass: the two current entries only, none of the history", [msg, await newTitles(before)]);

    // Into a team category: read in the page and added without category, type or tags.
    before = await titles();
    msg = await importFile("csv", write("team.csv",
      'title,username,password,url,notes,category,type,tags\nServidor equipo,root,"t,p",https://srv.example,"línea 1\nlínea 2",Infra,note,"x, y"\n'),
      { target: team.id });
    const teamEntries = await command("team_list_entries", { categoryId: team.id, encKey: team.enc_key });
    check(msg === "ok:✓ 1 entrada importada correctamente" && teamEntries.length === 1 && teamEntries[0].title === "Servidor equipo" &&
      teamEntries[0].password === "t,p" && teamEntries[0].notes === "línea 1\nlínea 2" && JSON.stringify(await titles()) === JSON.stringify(before),
      "own CSV into a team category: one team entry with the whole note, nothing added locally", [msg, teamEntries]);

    // Files that are not of their format are errors; a header alone reports 0.
    before = await titles();
    for (const [format, path, what] of [
      ["keepass", ownCsv, "a CSV picked as KeePass XML"],
      ["bitwarden", ownCsv, "a CSV picked as Bitwarden JSON"],
      ["csv", bitwarden, "a JSON file picked as our CSV"],
      ["lastpass", keePass, "an XML file picked as LastPass CSV"],
      ["1password", write("unclosed.csv", 'title,password\n"Sin cerrar,pw\n'), "a CSV with a quote that never closes"],
      ["keepass", write("other.xml", "<rss><channel><Entry/></channel></rss>"), "an XML that is not a KeePass export"],
    ]) {
      msg = await importFile(format, path);
      check(msg.startsWith("error:") && !msg.includes("✓"), `${what} is reported as an error`, msg);
    }
    check(JSON.stringify(await titles()) === JSON.stringify(before), "the refused files added nothing");
    const io = await openPanel("importExportTitle", "importExport");
    await io.locator('[data-tab="import"]').click();
    await io.locator('[data-format="keepass"]').click();
    const [chooser] = await Promise.all([page.waitForEvent("filechooser", WAIT), io.locator("[data-import-file]").click()]);
    await chooser.setFiles(write("broken.xml", "<KeePassFile><Root><Entry>"));
    await io.locator('[data-message="error"]').waitFor(WAIT);
    await shoot("import-error");
    await messages();
    await page.keyboard.press("Escape");
    msg = await importFile("csv", write("header.csv", "title,username,password,url,notes,category,type,tags\n"));
    check(msg === "ok:✓ 0 entradas importadas correctamente", "a CSV with only its header reports 0", msg);
    msg = await importFile("1password", write("header1p.csv", "Title,Username,Password\n"));
    check(msg === "ok:✓ 0 entradas importadas correctamente", "a 1Password CSV with only its header reports 0", msg);
  }

  {
    // CSV export, then the vault emptied and the file imported: the same entries come back.
    const io = await openPanel("importExportTitle", "importExport");
    await shoot("export");
    const [download] = await Promise.all([page.waitForEvent("download", WAIT), io.locator("[data-export-csv]").click()]);
    const today = new Date().toISOString().slice(0, 10);
    check(download.suggestedFilename() === `tolvarium-${today}.csv`, "the export is saved as tolvarium-<date>.csv", download.suggestedFilename());
    const csvPath = join(files, "export.csv");
    await download.saveAs(csvPath);
    await io.locator('[data-message="ok"]').waitFor(WAIT);
    const snapshot = async () => {
      const list = await command("get_entries", { category: null, search: "" });
      const out = [];
      for (const e of list) out.push([e.title, e.username, e.url, e.notes, e.category, e.entry_type, e.tags, await command("get_password", { id: e.id })].join("\u0001"));
      return out.sort();
    };
    const exported = await snapshot();
    const emptyVault = async () => {
      for (const e of await command("get_entries", { category: null, search: "" })) await command("delete_entry", { id: e.id });
      await command("empty_trash");
    };
    await page.keyboard.press("Escape");
    await emptyVault();
    const msg = await importFile("csv", csvPath);
    const back = await snapshot();
    check(msg.startsWith("ok:") && JSON.stringify(back) === JSON.stringify(exported), "CSV export then import gives back the same entries", { exported: exported.length, back: back.length });

    // The encrypted backup out and back in.
    const b = await openPanel("importExportTitle", "importExport");
    await b.locator('[data-tab="backup"]').click();
    check(await b.locator("[data-create-backup]").isDisabled(), "no backup without a backup password");
    {
      // Automatic backups restore without a password; any other backup file needs its password.
      const [chooser] = await Promise.all([page.waitForEvent("filechooser", WAIT), b.locator("[data-restore-backup]").click()]);
      await chooser.setFiles(write("no-password.tdb", "TVBK.1.AAAA.BBBB"));
      await b.locator('[data-message="error"]').waitFor(WAIT);
      check((await b.locator('[data-message="error"]').textContent()) === es.importExport.backup.passwordRequired, "no restore of a .tdb without its password");
      await messages();
    }
    await b.locator('input[name="backup_password"]').fill("copia-segura");
    await b.locator('input[name="backup_confirm"]').fill("copia-segurx");
    await b.locator("[data-create-backup]").click();
    await b.locator('[data-message="error"]').waitFor(WAIT);
    check((await b.locator('[data-message="error"]').textContent()) === es.importExport.backup.mismatch, "differing backup passwords are refused");
    await b.locator('input[name="backup_confirm"]').fill("copia-segura");
    await shoot("backup-tab");
    const [tdb] = await Promise.all([page.waitForEvent("download", WAIT), b.locator("[data-create-backup]").click()]);
    check(tdb.suggestedFilename() === `tolvarium-backup-${today}.tdb`, "the backup is saved as tolvarium-backup-<date>.tdb", tdb.suggestedFilename());
    const tdbPath = join(files, "backup.tdb");
    await tdb.saveAs(tdbPath);
    check(readFileSync(tdbPath, "utf8").startsWith("TVBK.1."), "the backup file holds a version-1 backup text");
    check((await b.locator('input[name="backup_password"]').inputValue()) === "", "the backup fields are emptied after saving");
    await page.keyboard.press("Escape");
    await emptyVault();
    const restore = async (password) => {
      const r = await openPanel("importExportTitle", "importExport");
      await r.locator('[data-tab="backup"]').click();
      await r.locator('input[name="restore_password"]').fill(password);
      const [chooser] = await Promise.all([page.waitForEvent("filechooser", WAIT), r.locator("[data-restore-backup]").click()]);
      await chooser.setFiles(tdbPath);
      await page.waitForFunction(
        () => document.querySelector('[data-panel="importExport"] [data-import-result]') || document.querySelector('[data-panel="importExport"] [data-message="error"]'),
        null, WAIT,
      );
      const last = (await messages()).at(-1) ?? "";
      if (await panel("importExport").count()) await page.keyboard.press("Escape");
      return last;
    };
    let restored = await restore("otra-clave");
    check(restored === "error:Contraseña de backup incorrecta o backup corrupto", "a wrong backup password is refused", restored);
    restored = await restore("copia-segura");
    check(restored === `ok:✓ ${exported.length} entradas restauradas` && JSON.stringify(await snapshot()) === JSON.stringify(exported),
      "the backup restores every entry", restored);
  }

  // --- Access log ------------------------------------------------------------------------
  {
    const log = await openPanel("auditTitle", "audit");
    await log.locator("[data-access-log]").waitFor(WAIT);
    const events = await log.locator("[data-log-row]").evaluateAll((rows) => rows.map((r) => r.getAttribute("data-log-row")));
    check(JSON.stringify(events) === JSON.stringify(["unlock_ok", "restore_session_fail", "cloud_login"]),
      "the access log lists the sign-in, the failed unlock and the good one, newest first", events);
    const signIn = log.locator('[data-log-row="cloud_login"]');
    check((await signIn.textContent()).includes("Inicio de sesión cloud") && (await signIn.textContent()).includes(EMAIL) &&
      (await signIn.locator("span").getAttribute("class")).includes("text-blue"), "the sign-in is labelled, coloured and carries the e-mail");
    const failed = log.locator('[data-log-row="restore_session_fail"]');
    check((await failed.locator("span").textContent()) === es.audit.events.restore_session_fail && (await failed.locator("span").getAttribute("class")).includes("text-log-muted"),
      "an event without a colour of its own is named in the interface's language, muted");
    await shoot("audit");
    await page.route(`${origin}/__ipc/main`, async (route) => {
      const body = route.request().postDataJSON();
      if (body?.cmd === "clear_access_log") return route.fulfill({ contentType: "application/json", body: JSON.stringify({ ok: false, error: "Error de base de datos: disco lleno" }) });
      return route.continue();
    });
    const shown = await log.locator("[data-log-row]").count();
    await answerDialogs(true);
    await log.locator("[data-clear-log]").click();
    await log.locator('[data-message]').waitFor(WAIT);
    check((await log.locator("[data-log-row]").count()) === shown && (await log.locator("[data-message]").textContent()) === "Error de base de datos: disco lleno",
      "a failed clear keeps the table and shows the failure");
    await shoot("audit-clear-failed");
    await page.unroute(`${origin}/__ipc/main`);
    await answerDialogs(false);
    await log.locator("[data-clear-log]").click();
    await page.waitForTimeout(300);
    check((await log.locator("[data-log-row]").count()) === shown, "declining the clear keeps the log");
    await answerDialogs(true);
    await log.locator("[data-clear-log]").click();
    await log.locator("[data-no-events]").waitFor(WAIT);
    check((await command("get_access_log", { limit: 200 })).length === 0 && (await log.locator("[data-clear-log]").isDisabled()), "clearing empties the log");
    await page.keyboard.press("Escape");
  }

  // --- Automatic backups -----------------------------------------------------------------
  {
    const folder = tempDir("tolvarium-e2e-autobackup-");
    const initial = await command("get_auto_backup_config");
    const bk = await openPanel("backupTitle", "backup");
    check((await bk.locator("[data-dir]").textContent()) === es.backup.noDir && (await bk.locator("[data-backup-now]").isDisabled()),
      "without a folder the back-up-now button is disabled");
    await answerDialogs(folder);
    await bk.getByRole("button", { name: es.backup.chooseDir }).click();
    await page.waitForFunction((dir) => document.querySelector('[data-panel="backup"] [data-dir]')?.textContent === dir, folder, WAIT);
    await bk.locator('[data-frequency="24"]').click();
    await bk.locator('select[name="preferred_hour"]').selectOption("7");
    await bk.locator('input[name="enabled"]').check();
    await shoot("backup");
    check(JSON.stringify(await command("get_auto_backup_config")) === JSON.stringify(initial), "editing without saving stores nothing", initial);
    await bk.locator("[data-backup-now]").click();
    await bk.locator('[data-message="ok"]').waitFor(WAIT);
    const okText = await bk.locator('[data-message="ok"]').textContent();
    const written = readdirSync(folder).filter((f) => /^tolvarium_backup_\d{8}_\d{6}\.tvbk2$/.test(f));
    check(written.length === 1 && okText === `Backup guardado: ${join(folder, written[0])}`, "back up now writes a backup file into the chosen folder", [okText, readdirSync(folder)]);
    check(readFileSync(join(folder, written[0] ?? "missing"), "utf8").startsWith("TVBK.2."), "the automatic backup is a version-2 backup text");
    const cfg = await command("get_auto_backup_config");
    check(cfg.enabled === true && cfg.interval_hours === 24 && cfg.preferred_hour === 7 && cfg.dir === folder && cfg.last_backup !== null,
      "back up now stored the unsaved edits first", cfg);
    check(!(await bk.locator("[data-last-backup]").textContent()).includes(es.backup.neverBackup), "the last backup shows its time");
    await bk.locator('select[name="preferred_hour"]').selectOption("-1");
    await bk.locator("[data-save-config]").click();
    await bk.locator('[data-message="ok"]').waitFor(WAIT);
    check((await command("get_auto_backup_config")).preferred_hour === -1 && (await bk.locator('[data-message="ok"]').textContent()) === es.backup.saveConfig,
      "saving with any hour stores -1");
    await page.route(`${origin}/__ipc/main`, async (route) => {
      const body = route.request().postDataJSON();
      if (body?.cmd === "set_auto_backup_config") return route.fulfill({ contentType: "application/json", body: JSON.stringify({ ok: false, error: "Error de base de datos: solo lectura" }) });
      return route.continue();
    });
    await bk.locator('[data-frequency="720"]').click();
    await bk.locator("[data-save-config]").click();
    await bk.locator('[data-message="error"]').waitFor(WAIT);
    check((await bk.locator('[data-message="error"]').textContent()) === "Error de base de datos: solo lectura", "a failed save is shown");
    await bk.locator("[data-backup-now]").click();
    await page.waitForFunction(() => !document.querySelector('[data-panel="backup"] [data-backup-now]')?.disabled, null, WAIT);
    check(readdirSync(folder).length === 1 && (await bk.locator('[data-message="error"]').count()) === 1, "when saving fails, back up now writes nothing");
    await page.unroute(`${origin}/__ipc/main`);
    await page.mouse.click(5, 5);
    await panel("backup").waitFor({ state: "detached" });
    check(true, "a click on the backdrop closes the backup panel");

    // Scheduled backups that keep failing (as the background check records it) are shown.
    const failure = { kind: "write", detail: "Error al guardar backup: No such file or directory", since: "2026-12-16T09:00:00Z", attempts: 5, next_attempt: "2026-12-16T14:05:00Z" };
    await page.route(`${origin}/__ipc/main`, async (route) => {
      const body = route.request().postDataJSON();
      if (body?.cmd !== "get_auto_backup_config") return route.continue();
      const real = await (await route.fetch()).json();
      return route.fulfill({ contentType: "application/json", body: JSON.stringify({ ok: true, value: { ...real.value, failure } }) });
    });
    const failing = await openPanel("backupTitle", "backup");
    await failing.locator('[data-backup-failure="write"]').waitFor(WAIT);
    const warning = await failing.locator("[data-backup-failure]").textContent();
    check(warning.includes(failure.detail) && warning.includes(es.backup.nextAttempt.split("{{")[0]), "a lasting failure of the scheduled backups is shown", warning);
    await shoot("backup-failing");
    await page.unroute(`${origin}/__ipc/main`);
    await page.mouse.click(5, 5);
    await panel("backup").waitFor({ state: "detached" });
  }

  check(pageErrors.length === 0, "no script errors on the page", pageErrors);
  check(existsSync(join(shotDir, "panel-backup.png")), "the screenshots are written");
}

await runBrowserTest(main, OVERALL_LIMIT_MS);
