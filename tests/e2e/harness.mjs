// Shared pieces of the browser tests: the check counter, starting the stand-ins and the testhost
// as child processes, calling the testhost and the stand-ins' test routes, and a headless
// Chromium (Debian's, never a tool's download) that sends the testhost's token.

import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { createInterface } from "node:readline";

const uiDir = process.env.TOLVARIUM_UI_DIR ?? resolve(import.meta.dirname, "../../ui");
const chromiumPath = process.env.CHROMIUM ?? "/usr/bin/chromium";
const { chromium } = createRequire(join(uiDir, "package.json"))("playwright-core");

const READY_WAIT_MS = 90_000;

export const cleanups = [];
let failures = 0;

export function check(condition, what, detail) {
  if (condition) {
    console.log(`ok   ${what}`);
  } else {
    failures++;
    console.log(`FAIL ${what}${detail === undefined ? "" : `: ${JSON.stringify(detail)}`}`);
  }
}

/** Asks `probe` again every 100 ms until `done` accepts its answer or `boundMs` passes, and
 *  answers the last answer: for what the page or the testhost shows a moment after an action,
 *  however long that moment is under load. The bound is only for a state that never comes. */
export async function settled(probe, done, boundMs = 20_000) {
  const until = Date.now() + boundMs;
  for (;;) {
    const answer = await probe();
    if (done(answer) || Date.now() >= until) return answer;
    await new Promise((resolvePoll) => setTimeout(resolvePoll, 100));
  }
}

export function skip(what, reason) {
  console.log(`skip ${what}: ${reason}`);
}

export function tempDir(prefix) {
  const dir = mkdtempSync(join(tmpdir(), prefix));
  cleanups.push(() => rmSync(dir, { recursive: true, force: true }));
  return dir;
}

/** Starts `path args`, waits for its first line and hands back every line it printed before
 *  `lineCount` lines were seen; later lines are echoed with `name`. */
function startChild(name, path, args, env, lineCount) {
  const child = spawn(path, args, { env: { ...process.env, ...env }, stdio: ["ignore", "pipe", "inherit"] });
  cleanups.push(() => child.kill("SIGTERM"));
  return new Promise((resolvePromise, reject) => {
    const timer = setTimeout(() => reject(new Error(`${name} did not start in time`)), READY_WAIT_MS);
    child.once("exit", (code) => reject(new Error(`${name} exited early with ${code}`)));
    const seen = [];
    const lines = createInterface({ input: child.stdout });
    lines.on("line", (line) => {
      if (seen.length < lineCount) {
        seen.push(line.trim());
        if (seen.length === lineCount) {
          clearTimeout(timer);
          resolvePromise(seen);
        }
      } else {
        console.log(`${name}: ${line}`);
      }
    });
  });
}

/** The stand-ins on a free port with a temporary cluster: their base URL and anonymous key.
 *  `env` goes to their process (TOLVARIUM_STANDINS_FEED_VERSION makes the feed offer a version). */
export async function startStandins(path, env = {}) {
  const [ready, anon] = await startChild("standins", path, ["--port", "0"], env, 3);
  const port = /^READY (\d+)$/.exec(ready)?.[1];
  const key = /^ANON_KEY (\S+)$/.exec(anon)?.[1];
  if (!port || !key) throw new Error(`unexpected stand-ins start: ${ready} / ${anon}`);
  const base = `http://127.0.0.1:${port}`;
  const testRoute = async (method, route, body) => {
    const res = await fetch(`${base}/__test/${route}`, {
      method,
      headers: { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await res.text();
    if (!res.ok) throw new Error(`${method} /__test/${route}: ${res.status} ${text}`);
    return text ? JSON.parse(text) : null;
  };
  return {
    base,
    env: {
      TOLVARIUM_SUPABASE_URL: base,
      TOLVARIUM_SUPABASE_ANON_KEY: key,
      TOLVARIUM_MEDIA_URL: `${base}/media`,
      TOLVARIUM_WORKER_URL: `${base}/worker`,
      TOLVARIUM_PWNED_URL: `${base}/pwned`,
      TOLVARIUM_SHARE_URL: `${base}/share`,
      TOLVARIUM_FAVICON_URL: `${base}/favicons`,
    },
    testRoute,
  };
}

/** The testhost on a free port over a fresh data directory: its origin, token, data directory
 *  and `ipc`, which runs a command as window "main" and answers {ok, value} or {ok: false, error}.
 *  `launcher` is a command and its arguments that start the testhost (for example the script
 *  `make run` starts the program through). */
export async function startTesthost(path, env = {}, launcher = []) {
  const dataHome = tempDir("tolvarium-e2e-data-");
  const [command, ...before] = [...launcher, path];
  const [ready] = await startChild("testhost", command, [...before, "--port", "0"], { ...env, XDG_DATA_HOME: dataHome }, 1);
  const m = /^READY (\d+) (\S+)$/.exec(ready);
  if (!m) throw new Error(`unexpected first line: ${ready}`);
  const origin = `http://127.0.0.1:${m[1]}`;
  const token = m[2];
  const ipc = async (cmd, args = {}) => {
    const res = await fetch(`${origin}/__ipc/main`, {
      method: "POST",
      headers: { "content-type": "application/json", "X-Testhost-Token": token },
      body: JSON.stringify({ cmd, args }),
    });
    return res.json();
  };
  return { origin, token, ipc, dataHome };
}

export async function launchChromium(token) {
  const profile = tempDir("tolvarium-e2e-chromium-");
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath,
    headless: true,
    viewport: { width: 1000, height: 700 },
    args: [
      "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
      "--disable-component-update", "--disable-sync",
    ],
    extraHTTPHeaders: { "X-Testhost-Token": token },
  });
  cleanups.unshift(() => context.close());
  return context;
}

/** Runs `main` under an overall limit, cleans up, prints the verdict and exits. */
export async function runBrowserTest(main, limitMs) {
  const limit = setTimeout(() => {
    console.log("FAIL the browser test did not finish in time");
    process.exit(1);
  }, limitMs);
  try {
    await main();
  } catch (err) {
    failures++;
    console.log(`FAIL ${err?.stack ?? err}`);
  } finally {
    for (const cleanup of cleanups) {
      try {
        await cleanup();
      } catch {
        // keep cleaning up
      }
    }
    clearTimeout(limit);
  }
  console.log(failures === 0 ? "browser test passed" : `${failures} check(s) failed`);
  process.exit(failures === 0 ? 0 : 1);
}
