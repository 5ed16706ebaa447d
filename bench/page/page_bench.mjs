// The main window's list as the page draws it, in Chromium against the testhost, set against the
// native side's time for the same answer in the same run.
//
//   node bench/page/page_bench.mjs BUILD_DIR OUT_DIR      (bench/page/run calls it)
//
// A stand-ins account is signed in natively, 10 000 entries are imported into its vault, and then
// for each round the page is loaded, unlocked and searched:
//   BM_PageListDraw/10000    from the last byte of the opened vault's list answer reaching the
//                            page to the first frame that shows its rows (the first part of the
//                            two-part read, `get_entries_first`: the rows that fit the window);
//   BM_PageSearchDraw/10000  from the end of the typing pause (the last keystroke plus the page's
//                            pause) to the first frame that shows the narrowed rows, less the
//                            native time of that search (the id search while the page's rows are
//                            current, else the rows read whole): what the page and the way to it add;
//   BM_NativeGetEntries/10000, BM_NativeSearch/10000   the testhost's own time for the list (that
//                            first part: the whole read and decryption, the first rows written) and
//                            for the search read whole (`get_entries` with the text), read from the
//                            Server-Timing header of each reply;
//   BM_NativeSearchAsked/10000  the same for the search the page asked (the id search while its
//                            rows are current).
// "A frame that shows" is the first task after the animation frame that follows the DOM holding
// the rows. The least disturbed round of each figure goes to OUT_DIR/part-page.json in Google
// Benchmark's JSON shape; every round is printed. Playwright's inspector is told to keep no copy
// of the replies' bodies (stopBodyCopies), as no user's browser keeps one; the JSON's context
// says whether it did anyway.
//
// BENCH_PAGE_ROUNDS (default 5) sets the rounds; BENCH_PAGE_TRACE=1 also prints, per round, the
// page's main-thread tasks in both windows from Chromium's trace (its figures then run slower). Without a built testhost and stand-ins,
// playwright-core or Chromium it writes nothing and says why.

import { existsSync, writeFileSync } from "node:fs";
import { cpus, hostname, loadavg } from "node:os";
import { join, resolve } from "node:path";

// BENCH_PAGE_ENTRIES shrinks the vault for the short run that only checks the bench still works.
const ENTRIES = Number.parseInt(process.env.BENCH_PAGE_ENTRIES ?? "10000", 10);
const SEARCH_TEXT = "banco";
// The main window's typing pause before it searches (SEARCH_DEBOUNCE_MS in MainWindow.tsx).
const SEARCH_PAUSE_MS = 180;
const KEY_DELAY_MS = 60;
const WAIT = { timeout: 120_000 };
const EMAIL = "bench@example.com";
const MASTER = "contraseña-maestra-del-banco";
const SERVICES = [
  "Banco Central", "Correo", "Tienda Online", "Foro de Viajes", "Nube de Fotos", "VPN del Trabajo", "Café Lumbre",
  "Contraseña Wi-Fi", "Gimnasio", "Biblioteca", "Seguro Médico", "Aerolínea", "Música", "Vídeo", "Periódico",
  "Ayuntamiento", "Universidad", "Farmacia", "Librería Ñandú", "Mensajería", "Impuestos", "Energía", "Agua",
  "Teléfono", "Alquiler",
];
const CATEGORIES = ["General", "Trabajo", "Personal", "Finanzas"];

const csvField = (text) => (/[",\n\r]/.test(text) ? `"${text.replaceAll('"', '""')}"` : text);

/** The import text: the titles, kinds, categories and tags spread as in the benches' large vault
 *  (one title in 25 matches the search). */
function vaultCsv(count) {
  const lines = ["title,username,password,url,notes,category,type,tags"];
  for (let i = 0; i < count; i++) {
    const note = i % 20 >= 14 && i % 20 < 17;
    lines.push([
      `${SERVICES[i % SERVICES.length]} ${i}`,
      note ? "" : `usuario${i}@correo.example`,
      note ? "n".repeat(400) : `Kq7!x${(i * 7919) % 100000}vR2#m${i % 97}`,
      note ? "" : `https://cuenta${i % 300}.example.com/login`,
      i % 3 === 0 ? "Preguntas de seguridad guardadas en el cuaderno; renovar la clave cada seis meses." : "",
      CATEGORIES[i % CATEGORIES.length],
      note ? "note" : "password",
      i % 4 === 0 ? "trabajo, finanzas" : "",
    ].map(csvField).join(","));
  }
  return lines.join("\n");
}

function findStandins(buildDir) {
  return [join(buildDir, "bin", "tolvarium-standins"), join(buildDir, "tests", "standins", "tolvarium-standins")].find(
    (path) => existsSync(path),
  );
}

/** In the page, before it loads: the time of the last keystroke in the search box, and room for
 *  every request's timing. */
function instrument() {
  window.__bench = { lastInput: 0 };
  performance.setResourceTimingBufferSize(100_000);
  document.addEventListener(
    "input",
    (event) => {
      if (event.target instanceof HTMLInputElement && event.target.matches('[data-tour="search"]')) {
        window.__bench.lastInput = performance.now();
      }
    },
    true,
  );
}

/** In the page, before it loads: listens to React's commits as its developer tools do, and keeps
 *  the census of the first commit that puts a screenful of list rows in the document: the
 *  components and the host elements in the tree, how many of each that commit mounted, and the
 *  document's elements after it. React in its production build still reports to this hook. */
function watchFirstCommit() {
  window.__benchCommit = null;
  let nextId = 0;
  const census = (root) => {
    let components = 0, hosts = 0, mountedComponents = 0, mountedHosts = 0;
    const stack = [root.current];
    while (stack.length > 0) {
      const fiber = stack.pop();
      if (!fiber) continue;
      const fresh = fiber.alternate === null;
      if (typeof fiber.type === "function" || (typeof fiber.type === "object" && fiber.type !== null)) {
        components++;
        if (fresh) mountedComponents++;
      } else if (typeof fiber.type === "string") {
        hosts++;
        if (fresh) mountedHosts++;
      }
      if (fiber.sibling) stack.push(fiber.sibling);
      if (fiber.child) stack.push(fiber.child);
    }
    return { components, hosts, mountedComponents, mountedHosts, documentElements: document.getElementsByTagName("*").length };
  };
  window.__REACT_DEVTOOLS_GLOBAL_HOOK__ = {
    supportsFiber: true,
    renderers: new Map(),
    inject(renderer) {
      const id = ++nextId;
      this.renderers.set(id, renderer);
      return id;
    },
    onScheduleFiberRoot() {},
    onCommitFiberUnmount() {},
    onPostCommitFiberRoot() {},
    checkDCE() {},
    onCommitFiberRoot(_id, root) {
      if (window.__benchCommit || document.querySelectorAll("[data-entry-item] [data-entry-title]").length <= 5) return;
      window.__benchCommit = census(root);
    },
  };
}

/** In the page: the census of the commit that first drew the list's rows, and of the document as
 *  it stands now (the later commits' rows kept ready for scrolling and icons included). */
function firstCommitCensus() {
  return { first: window.__benchCommit, now: document.getElementsByTagName("*").length };
}

/** In the page: from now on, waits for the rows `kind` expects ("list": a screenful of rows;
 *  "search": rows whose titles all hold `text`) and answers when they were in the DOM and when
 *  the frame showing them had been drawn. */
function watchRows([kind, text]) {
  const shown = () => {
    const titles = [...document.querySelectorAll("[data-entry-item] [data-entry-title]")].map((t) => t.textContent ?? "");
    if (kind === "list") return titles.length > 5;
    return titles.length > 0 && titles.every((title) => title.toLowerCase().includes(text));
  };
  window.__bench.mark = performance.now();
  performance.mark(`bench-watch-${kind}`);
  window.__bench.drawn = new Promise((resolveDrawn) => {
    const observer = new MutationObserver(() => {
      if (!shown()) return;
      observer.disconnect();
      const inDom = performance.now();
      requestAnimationFrame(() => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => resolveDrawn({ inDom, drawn: performance.now() });
        channel.port2.postMessage(null);
      });
    });
    observer.observe(document.body, { subtree: true, childList: true, characterData: true });
  });
}

/** In the page: every command request since the watch began, in order, with its native time
 *  and when its answer had fully arrived. */
function commandTimings() {
  return performance
    .getEntriesByType("resource")
    .filter((e) => e.startTime >= window.__bench.mark)
    .flatMap((e) =>
      e.serverTiming
        .filter((s) => s.name === "command")
        .map((s) => ({ command: s.description, native: s.duration, start: e.startTime, arrived: e.responseEnd })),
    );
}

/** In the page: the native time of the search read whole (`get_entries` with the text, as the
 *  page asked it before it drew searches from its rows), asked on the page's own command route. */
async function nativeWholeSearch([token, text]) {
  const url = `/__ipc/main?whole-search=${performance.now()}`;
  await fetch(url, {
    method: "POST",
    headers: { "X-Testhost-Token": token, "Content-Type": "application/json" },
    body: JSON.stringify({ cmd: "get_entries", args: { category: null, search: text, columns: true } }),
  }).then((r) => r.text());
  const entry = performance.getEntriesByType("resource").findLast((e) => e.name.endsWith(url));
  return entry?.serverTiming.find((s) => s.name === "command")?.duration ?? Number.NaN;
}

/** Starts Chromium's trace of the page; the function it answers ends it and answers its events. */
async function startTrace(page) {
  const cdp = await page.context().newCDPSession(page);
  const events = [];
  cdp.on("Tracing.dataCollected", ({ value }) => events.push(...value));
  const done = new Promise((resolveDone) => cdp.once("Tracing.tracingComplete", resolveDone));
  await cdp.send("Tracing.start", {
    categories: "devtools.timeline,disabled-by-default-devtools.timeline,v8.execute,blink.user_timing,loading",
    transferMode: "ReportEvents",
  });
  return async () => {
    await cdp.send("Tracing.end");
    await done;
    return events;
  };
}

const TRACE_TASK_MIN_US = 300;
const TRACE_STEP_MIN_US = 400;

/** Prints, for the list's and the search's page windows (the answer's arrival to the drawn
 *  frame), each task of the page's main thread that runs in the window with the steps inside it,
 *  nested. A task that began before the answer's end (reading and parsing the body as it comes
 *  in) is printed too, at a negative offset: it holds the page in the window all the same. */
function printTrace(events, r) {
  const thread = events.find((e) => e.name === "thread_name" && e.args?.name === "CrRendererMain");
  if (!thread) return;
  const spans = events.filter((e) => e.pid === thread.pid && e.tid === thread.tid && e.ph === "X");
  const marks = events.filter((e) => e.pid === thread.pid && e.tid === thread.tid);
  for (const kind of ["list", "search"]) {
    const mark = marks.find((e) => e.name === `bench-watch-${kind}`);
    if (!mark) continue;
    const d = r.detail[kind];
    const at = (ms) => mark.ts + (ms - d.watch) * 1000;
    const from = at(d.arrived);
    const to = at(d.drawn);
    console.log(`  trace ${kind}, ${((to - from) / 1000).toFixed(1)} ms from the answer to the drawn frame:`);
    const tasks = spans.filter((e) => e.name === "RunTask" && e.ts + e.dur >= from && e.ts <= to && e.dur > TRACE_TASK_MIN_US);
    for (const task of tasks) {
      console.log(`    +${((task.ts - from) / 1000).toFixed(1)} ms: task of ${(task.dur / 1000).toFixed(1)} ms`);
      const inside = spans.filter((c) => c !== task && c.ts >= task.ts && c.ts + c.dur <= task.ts + task.dur && c.dur > TRACE_STEP_MIN_US);
      for (const step of inside) {
        const depth = inside.filter((o) => o !== step && o.ts <= step.ts && o.ts + o.dur >= step.ts + step.dur).length;
        const what = step.args?.data?.functionName ?? step.args?.data?.type ?? "";
        console.log(`      ${"  ".repeat(depth)}${(step.dur / 1000).toFixed(1)} ${step.name} ${what}`);
      }
    }
  }
}

/** Playwright's own DevTools session keeps a copy of every response body for its network
 *  inspector: for the 6.5 MB list reply that is a copy and a text decoding on the page's main
 *  thread, inside the measured window, which no user's browser does. Playwright has no option
 *  for it, so its session (the page's current one: a navigation may bring a new one) is told
 *  to keep no bodies. Answers whether that worked; the figures record it. */
async function stopBodyCopies(page) {
  try {
    const session = page._connection.toImpl(page).delegate._mainFrameSession._client;
    await session.send("Network.enable", { maxTotalBufferSize: 0, maxResourceBufferSize: 0 });
    return true;
  } catch (err) {
    console.error(`the inspector keeps a copy of each reply (${err}): the page figures include it`);
    return false;
  }
}

async function round(page, origin, token) {
  await page.goto(`${origin}/?label=main&token=${encodeURIComponent(token)}`, { waitUntil: "load" });
  const withoutBodyCopies = await stopBodyCopies(page);
  const password = page.locator('[data-view="idle"] input[autocomplete="current-password"]');
  await password.waitFor(WAIT);
  await password.fill(MASTER);

  await page.evaluate(watchRows, ["list", ""]);
  await page.click('[data-view="idle"] button[type="submit"]');
  const listDrawn = await page.evaluate(() => window.__bench.drawn);
  const listWatch = await page.evaluate(() => window.__bench.mark);
  const listCalls = await page.evaluate(commandTimings);
  // Read once the page has settled from its first frame with the rows.
  await page.waitForTimeout(500);
  const commit = await page.evaluate(firstCommitCensus);
  // An opened vault's list is read in two parts of one read; the first part holds the rows drawn
  // first, and its native time holds the whole read and decryption (only its writing is shorter).
  const list = listCalls.find((c) => c.command === "get_entries_first" || c.command === "get_entries");
  if (!list) throw new Error(`no list answer before the rows were drawn: ${JSON.stringify(listCalls)}`);

  const search = page.locator('[data-tour="search"]');
  await search.click();
  await page.evaluate(watchRows, ["search", SEARCH_TEXT]);
  await page.keyboard.type(SEARCH_TEXT, { delay: KEY_DELAY_MS });
  const searchDrawn = await page.evaluate(() => window.__bench.drawn);
  const searchWatch = await page.evaluate(() => window.__bench.mark);
  const searchCalls = await page.evaluate(commandTimings);
  // The page answers a search with the ids of the rows it holds (search_entry_ids) while they are
  // current, else with the narrowed rows read whole (get_entries).
  const found = searchCalls.findLast((c) => c.command === "search_entry_ids" || c.command === "get_entries");
  if (!found) throw new Error(`no search answer before the narrowed rows were drawn: ${JSON.stringify(searchCalls)}`);
  const pauseEnd = (await page.evaluate(() => window.__bench.lastInput)) + SEARCH_PAUSE_MS;
  let wholeNative = Number.POSITIVE_INFINITY;
  for (let i = 0; i < 3; i++) wholeNative = Math.min(wholeNative, await page.evaluate(nativeWholeSearch, [token, SEARCH_TEXT]));

  return {
    withoutBodyCopies,
    listPage: listDrawn.drawn - list.arrived,
    listNative: list.native,
    searchPage: searchDrawn.drawn - pauseEnd - found.native,
    searchAsked: found.native,
    searchNative: wholeNative,
    commit,
    detail: {
      list: { ...list, watch: listWatch, inDom: listDrawn.inDom, drawn: listDrawn.drawn, others: listCalls.filter((c) => c !== list) },
      search: { ...found, watch: searchWatch, pauseEnd, inDom: searchDrawn.inDom, drawn: searchDrawn.drawn, others: searchCalls.filter((c) => c !== found) },
    },
  };
}

function record(name, ms, label = "") {
  return { name, run_name: name, run_type: "iteration", repetitions: 1, iterations: 1, real_time: ms, cpu_time: ms, time_unit: "ms", label };
}

async function main() {
  const [buildDir, outDir] = process.argv.slice(2);
  if (!buildDir || !outDir) {
    console.error("usage: page_bench.mjs BUILD_DIR OUT_DIR");
    return 2;
  }
  const testhost = resolve(buildDir, "bin", "tolvarium-testhost");
  const standinsPath = findStandins(resolve(buildDir));
  const chromiumPath = process.env.CHROMIUM ?? "/usr/bin/chromium";
  if (!existsSync(testhost) || !standinsPath) {
    console.error("the testhost or the stand-ins are not built: no page figures");
    return 0;
  }
  if (!existsSync(chromiumPath)) {
    console.error(`no Chromium at ${chromiumPath}: no page figures`);
    return 0;
  }
  let harness, session;
  try {
    harness = await import("../../tests/e2e/harness.mjs");
    session = await import("../../tests/e2e/session.mjs");
  } catch (err) {
    console.error(`the browser tests' harness cannot load (playwright-core installed in ui/?): ${err}`);
    return 0;
  }
  const rounds = Number.parseInt(process.env.BENCH_PAGE_ROUNDS ?? "5", 10);
  const results = [];
  try {
    const standins = await harness.startStandins(standinsPath);
    await session.addAccount(standins, EMAIL, MASTER);
    // A refused listing ends each sync pass at once: the bench is about the page, not uploading.
    await standins.testRoute("POST", "faults", { method: "GET", path: "/rest/v1/vault_entries", status: 503, body: "{}" });
    const host = await harness.startTesthost(testhost, standins.env);
    const command = async (cmd, args = {}) => {
      const answer = await host.ipc(cmd, args);
      if (!answer.ok) throw new Error(`${cmd}: ${answer.error}`);
      return answer.value;
    };
    let started = Date.now();
    await command("cloud_login", { email: EMAIL, password: MASTER });
    await command("vault_set_setting", { key: "tutorial_seen", value: "true" });
    await command("import_entries_csv", { content: vaultCsv(ENTRIES) });
    const listed = await command("get_entries", { category: null, search: "" });
    // One entry in 50 a favourite: the list shows them first.
    for (const entry of listed.filter((_, i) => i % 50 === 0)) await command("toggle_favorite", { id: entry.id });
    console.log(`vault of ${listed.length} entries made in ${Date.now() - started} ms`);
    if (listed.length !== ENTRIES) throw new Error(`the vault holds ${listed.length} entries, not ${ENTRIES}`);

    const context = await harness.launchChromium(host.token);
    const page = context.pages()[0] ?? (await context.newPage());
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.addInitScript(instrument);
    await page.addInitScript(watchFirstCommit);
    const pageErrors = [];
    page.on("pageerror", (err) => pageErrors.push(String(err)));
    for (let i = 0; i < rounds; i++) {
      started = Date.now();
      const stopTrace = process.env.BENCH_PAGE_TRACE ? await startTrace(page) : null;
      const r = await round(page, host.origin, host.token);
      if (stopTrace) printTrace(await stopTrace(), r);
      results.push(r);
      console.log(
        `round ${i + 1} (${Date.now() - started} ms${r.withoutBodyCopies ? "" : ", with the inspector's copies"}): list page ${r.listPage.toFixed(1)} ms / native ${r.listNative.toFixed(1)} ms; ` +
          `search page ${r.searchPage.toFixed(1)} ms / native ${r.searchNative.toFixed(1)} ms (asked ${r.searchAsked.toFixed(1)} ms)`,
      );
      console.log(`  first commit with rows: ${JSON.stringify(r.commit)}`);
      console.log(`  ${JSON.stringify(r.detail)}`);
    }
    if (pageErrors.length > 0) throw new Error(`the page raised errors: ${pageErrors.join("; ")}`);
  } finally {
    for (const cleanup of harness.cleanups) {
      try {
        await cleanup();
      } catch {
        // keep cleaning up
      }
    }
  }

  const least = (key) => Math.min(...results.map((r) => r[key]));
  const load = loadavg();
  console.log(`load average ${load.map((l) => l.toFixed(2)).join(" ")}`);
  const benchmarks = [
    record(`BM_PageListDraw/${ENTRIES}`, least("listPage"), `vs BM_NativeGetEntries/${ENTRIES} by wall time, target <= 1`),
    record(`BM_NativeGetEntries/${ENTRIES}`, least("listNative")),
    record(`BM_PageSearchDraw/${ENTRIES}`, least("searchPage"), `vs BM_NativeSearch/${ENTRIES} by wall time, target <= 1`),
    record(`BM_NativeSearch/${ENTRIES}`, least("searchNative")),
    record(`BM_NativeSearchAsked/${ENTRIES}`, least("searchAsked"), `vs BM_NativeSearch/${ENTRIES} by wall time`),
  ];
  const context = {
    date: new Date().toISOString(), host_name: hostname(), num_cpus: cpus().length, load_avg: load, rounds,
    inspector_body_copies: !results.every((r) => r.withoutBodyCopies),
    first_commit_with_rows: results[results.length - 1]?.commit ?? null,
  };
  writeFileSync(join(outDir, "part-page.json"), JSON.stringify({ context, benchmarks }, null, 2));
  return 0;
}

process.exitCode = await main().catch((err) => {
  console.error(err?.stack ?? String(err));
  return 1;
});
process.exit();
