// The desktop program itself (the same start as src/bin/tolvarium.cpp) with a driver on its GTK
// loop that uses the main window the way a person would: types the master password into the
// unlock screen, waits for the list, types a search, leaves the window idle shown, hidden and
// locked, and then goes through cycles of search, open, copy, lock and unlock. It measures in the
// page what only the page can see and prints one line per event on standard output:
//
//   MARK <name>                 a moment at which bench/desktop_app/run samples the process tree
//   FIGURE <name> <value> <unit>   a figure measured here
//
// Page figures: request -> reply is from the page sending `get_entries` (posting it, or fetching
// it together with its reply, as the page's client does) to its reply being in the page (a
// fetched body read and parsed, or the end of the script call that delivered it); reply -> drawn
// from there to the first frame that shows the rows; unlock -> drawn from the click on the unlock
// button to that frame, for the first unlock and again for each cycle's. When the page asks the
// list in two parts (`get_entries_first`, then `get_entries_rest`), the request -> reply and the
// rows drawn are those of the first part, the rows that fit the window; unlock -> whole arrived is
// from the click to the rest's reply parsed, and unlock -> whole drawn to the first frame whose
// list holds every entry (both equal to the first figures when the list comes in one part). Native figures run the
// same command bodies in this process while the window is idle, after the first unlock and after
// each cycle's. Settings (environment): BENCH_APP_PASSWORD,
// BENCH_APP_IDLE_S (seconds of each idle state), BENCH_APP_CYCLES, BENCH_APP_SETTLE_S.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <malloc.h>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "commands/cloud_account_commands.hpp"
#include "commands/entry_commands.hpp"
#include "commands/vault_commands.hpp"
#include "app/startup/run.hpp"
#include "platform/app_handle.hpp"
#include "platform/gtk/gtk_app.hpp"
#include "platform/gtk/gtk_window.hpp"
#include "support/json_writer.hpp"
#include "vault/vault_key.hpp"

namespace tolvarium::bench {
namespace {

using gtk::GtkWebWindow;
using Clock = std::chrono::steady_clock;

std::string env_or(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void after(int ms, std::function<void()> task) {
    g_timeout_add(ms, +[](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        delete static_cast<std::function<void()>*>(data);
        return G_SOURCE_REMOVE;
    }, new std::function<void()>(std::move(task)));
}

// The page's side of the driver: watches the bridge (posts, replies, fetched bodies) and the
// rows, and runs the steps, each storing its outcome in __bench.out[key].
constexpr const char* kPageDriver = R"js(
(() => {
  if (window.__bench) return "ready";
  const b = { posts: {}, replies: {}, notices: {}, fetches: {}, heads: {}, bodies: {}, values: {}, firsts: {}, out: {}, current: null, calls: {} };
  window.__bench = b;
  // Who asks for frames and timers: counted by caller, so an idle screen that ticks shows where.
  for (const name of ["requestAnimationFrame", "setTimeout", "setInterval"]) {
    const plain = window[name].bind(window);
    window[name] = (fn, ...rest) => {
      const where = name + " " + ((new Error().stack ?? "").split("\n")[1] ?? "").trim().slice(0, 120);
      b.calls[where] = (b.calls[where] ?? 0) + 1;
      return plain(fn, ...rest);
    };
  }
  const handler = window.webkit.messageHandlers.tolvarium;
  const post = handler.postMessage.bind(handler);
  handler.postMessage = (text) => {
    try { const m = JSON.parse(text); b.posts[m.id] = { cmd: m.cmd, at: performance.now() }; } catch {}
    return post(text);
  };
  const ipc = window.__TOLVARIUM_IPC__;
  window.__TOLVARIUM_IPC__ = Object.freeze({ receive(envelope) {
    const m = typeof envelope === "string" ? /^\{"id":(\d+),"(body|ok)"/.exec(envelope) : null;
    b.current = m ? Number(m[1]) : null;
    ipc.receive(envelope);
    if (m && m[2] === "ok") b.replies[m[1]] = { at: performance.now(), fetched: false };
    if (m && m[2] === "ok" && b.posts[m[1]]?.cmd === "get_entries_first") {
      try { const v = JSON.parse(envelope).value; b.firsts[m[1]] = { total: v.total, rest: v.rest }; } catch {}
    }
    if (m && m[2] === "body") b.notices[m[1]] = performance.now();
    b.current = null;
  } });
  // Bodies fetched after a notice (named by the id being delivered) and calls fetched with their
  // request (POST /__call, the id in the request's text) are both followed to their parse.
  const fetchPlain = window.fetch.bind(window);
  const responses = new WeakMap();
  window.fetch = async (path, ...rest) => {
    let id = b.current;
    if (path === "/__call") {
      try { const m = JSON.parse(rest[0].body); id = m.id; b.posts[m.id] = { cmd: m.cmd, at: performance.now(), fetched: true }; } catch {}
    }
    if (id !== null) b.fetches[id] = performance.now();
    const response = await fetchPlain(path, ...rest);
    if (id !== null) { b.heads[id] = performance.now(); responses.set(response, id); }
    return response;
  };
  // A fetched reply is in the page once the engine has read and parsed its body. The body is read
  // as text and parsed apart (what json() does inside), so the two can be told apart.
  const json = Response.prototype.json;
  Response.prototype.json = async function () {
    const id = responses.get(this);
    if (id === undefined) return json.call(this);
    const text = await this.text();
    const read = performance.now();
    const value = JSON.parse(text);
    b.replies[id] = { at: performance.now(), fetched: true, read, bytes: text.length };
    if (id > 1e9) b.values[id] = value;
    return value;
  };
  const setValue = (input, value) => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, value);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  };
  const pause = (ms) => new Promise((r) => setTimeout(r, ms));
  const until = async (test, ms = 120000) => {
    const end = performance.now() + ms;
    while (!test()) { if (performance.now() > end) throw new Error("timed out"); await pause(20); }
  };
  // Resolves to the time of the first frame after the DOM shows the rows `shown` accepts.
  const drawn = (shown, attributes = false) => new Promise((resolve) => {
    const done = () => requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => resolve(performance.now());
      channel.port2.postMessage(null);
    });
    if (shown()) return done();
    const observer = new MutationObserver(() => { if (shown()) { observer.disconnect(); done(); } });
    observer.observe(document.body, { subtree: true, childList: true, characterData: true, attributes });
  });
  const titles = () => [...document.querySelectorAll("[data-entry-item] [data-entry-title]")].map((t) => t.textContent ?? "");
  const listShown = () => titles().length > 5;
  const isListRead = (cmd) => cmd === "get_entries" || cmd === "get_entries_first";
  const lastGetEntries = (since) => Object.entries(b.posts).filter(([, p]) => isListRead(p.cmd) && p.at >= since)
    .map(([id, p]) => ({ id, ...p })).at(-1);
  // The rows the list is laid out for (the windowed list's full height over one row's).
  const laidOutRows = () => {
    const row = document.querySelector("[data-entry-item]")?.closest('[style*="position: absolute"]');
    const column = row?.parentElement;
    return row && column ? Math.round(parseFloat(column.style.height) / row.getBoundingClientRect().height) : 0;
  };
  // When the whole list of the read `request` began was in the page, and first drawn whole (the
  // rows on screen stay as they were: only the list's laid-out height says it is whole).
  const wholeList = async (request, reply, rowsAt) => {
    const first = b.firsts[request.id];
    if (request.cmd !== "get_entries_first" || !first || first.rest === null) return { arrived: reply.at, drawn: rowsAt };
    const rest = () => Object.entries(b.posts).find(([, p]) => p.cmd === "get_entries_rest" && p.at >= request.at);
    await until(() => rest() && b.replies[rest()[0]]);
    const [restId, restPost] = rest();
    // A list asked again meanwhile (a search, a reload) may never show this read whole.
    const drawnAt = await Promise.race([drawn(() => laidOutRows() >= first.total, true), pause(10000).then(() => -1)]);
    if (drawnAt < 0) {
      const asked = Object.values(b.posts).filter((p) => p.at >= request.at).map((p) => p.cmd);
      throw new Error(`the whole list was not drawn: ${laidOutRows()} of ${first.total} rows laid out; asked ${asked.join(", ")}; ` +
                      `search box "${document.querySelector('[data-tour="search"]')?.value}"`);
    }
    return { arrived: b.replies[restId].at, drawn: drawnAt, restRequestReply: b.replies[restId].at - restPost.at };
  };
  b.run = (key, step) => { delete b.out[key]; step().then((v) => { b.out[key] = { ok: v }; }, (e) => { b.out[key] = { error: String(e) }; }); return "started"; };
  b.unlock = async (password) => {
    await until(() => document.querySelector('[data-view="idle"] input[autocomplete="current-password"]'));
    setValue(document.querySelector('[data-view="idle"] input[autocomplete="current-password"]'), password);
    await pause(50);
    const click = performance.now();
    const rows = drawn(listShown);
    const busy = busyPeriods();
    document.querySelector('[data-view="idle"] button[type="submit"]').click();
    const at = await rows;
    const periods = busy.stop();
    const request = lastGetEntries(click);
    await until(() => request && b.replies[request.id]);
    const reply = b.replies[request.id];
    const notice = b.notices[request.id] ?? b.heads[request.id] ?? reply.at;
    const whole = await wholeList(request, reply, at);
    return { unlockDrawn: at - click, requestReply: reply.at - request.at, replyDrawn: at - reply.at, fetched: reply.fetched,
             wholeArrived: whole.arrived - click, wholeDrawn: whole.drawn - click, restRequestReply: whole.restRequestReply ?? 0,
             firstPart: request.cmd === "get_entries_first",
             clickRequest: request.at - click, replyChars: reply.bytes ?? 0, ...stages(request.id, request.at),
             pageBusyBeforeNotice: overlap(periods, request.at, notice) };
  };
  // The page's main thread watched by a timer of a few milliseconds: a tick that comes late by
  // more than a frame means the thread was busy (script, style, layout) in between.
  const busyPeriods = () => {
    const periods = [];
    let last = performance.now();
    let on = true;
    const tick = () => {
      const now = performance.now();
      if (now - last > 20) periods.push([last, now]);
      last = now;
      if (on) setTimeout(tick, 4);
    };
    setTimeout(tick, 4);
    return { stop: () => { on = false; return periods; } };
  };
  const overlap = (periods, from, to) =>
    periods.reduce((sum, [a, z]) => sum + Math.max(0, Math.min(z, to) - Math.max(a, from)), 0);
  // Where a reply's time goes: request -> notice (the command and the way back), notice -> head
  // (the scheme request), head -> body read, read -> parsed.
  const stages = (id, posted) => {
    const reply = b.replies[id];
    // A call fetched with its request has no notice: its reply starts with the body's head.
    const notice = b.notices[id] ?? b.heads[id] ?? reply.at;
    return { requestNotice: notice - posted, noticeHead: (b.heads[id] ?? notice) - notice,
             headRead: (reply.read ?? reply.at) - (b.heads[id] ?? notice), readParsed: reply.at - (reply.read ?? reply.at) };
  };
  // get_entries asked while nothing else runs, the way the page asks it (fetched together with its
  // request) or posted and answered with a notice (the way before), as columns or as objects; the
  // page's transport drops the replies (ids it did not hand out). Columns are turned back into
  // objects the way the page's client does (ui/src/api/entry-columns.ts: one literal per entry),
  // so the forms compare in the same round.
  let ownId = 1e9;
  b.listAlone = async (columns, fetched) => {
    const id = ++ownId;
    const posted = performance.now();
    const text = JSON.stringify({ id, cmd: "get_entries", args: { category: null, search: "", columns } });
    if (fetched) {
      fetch("/__call", { method: "POST", headers: { "Content-Type": "application/json" }, body: text }).then((r) => r.json());
    } else {
      post(text);
    }
    await until(() => b.replies[id]);
    const body = b.values[id];
    let decoded = b.replies[id].at;
    if (columns && body && body.value && body.value.columns) {
      const { id: a, title, username, password_enc, url, notes, category, created_at, updated_at, cloud_id,
              client_updated_at, is_deleted, synced_at, is_favorite, entry_type, has_totp, custom_fields, tags,
              last_used_at } = body.value.columns;
      const out = new Array(a.length);
      for (let i = 0; i < a.length; i++) {
        out[i] = { id: a[i], title: title[i], username: username[i], password_enc: password_enc[i], url: url[i],
                   notes: notes[i], category: category[i], created_at: created_at[i], updated_at: updated_at[i],
                   cloud_id: cloud_id[i], client_updated_at: client_updated_at[i], is_deleted: is_deleted[i],
                   synced_at: synced_at[i], is_favorite: is_favorite[i], entry_type: entry_type[i],
                   has_totp: has_totp[i], custom_fields: custom_fields[i], tags: tags[i], last_used_at: last_used_at[i] };
      }
      decoded = performance.now();
    }
    delete b.values[id];
    return { requestReply: decoded - posted, decode: decoded - b.replies[id].at, chars: b.replies[id].bytes ?? 0, ...stages(id, posted) };
  };
  b.search = async (text) => {
    const input = document.querySelector('[data-tour="search"]');
    setValue(input, "");
    await until(listShown);
    await pause(300);
    let last = 0;
    for (let i = 1; i <= text.length; i++) { setValue(input, text.slice(0, i)); last = performance.now(); await pause(60); }
    const at = await drawn(() => { const t = titles(); return t.length > 0 && t.every((x) => x.toLowerCase().includes(text)); });
    // The commands the search asked, each with its time from request to reply (-1: no reply yet).
    const asked = Object.entries(b.posts).filter(([, p]) => p.at >= last)
      .map(([id, p]) => [p.cmd, b.replies[id] ? Math.round(b.replies[id].at - p.at) : -1]);
    // The rows' icons as the page shows them: drawn from the program's own origin, none broken.
    // They are asked a frame or two after their rows are drawn.
    await until(() => document.querySelector("[data-entry-item] img"), 2000).catch(() => {});
    const icons = [...document.querySelectorAll("[data-entry-item] img")];
    await until(() => icons.every((img) => img.complete), 10000).catch(() => {});
    const shown = icons.filter((img) => img.naturalWidth > 0 && img.src.includes("/__icon?")).length;
    return { searchDrawn: at - (last + 180), asked, icons: [shown, icons.length] };
  };
  b.cycle = async (password) => {
    await b.search("banco");
    document.querySelector("[data-entry-item]").click();
    await until(() => document.querySelector('[data-copy="password"]'));
    document.querySelector('[data-copy="password"]').click();
    await pause(100);
    document.querySelector('[data-action="lock"]').click();
    return await b.unlock(password);
  };
  return "ready";
})()
)js";

class Driver : public std::enable_shared_from_this<Driver> {
public:
    Driver(App& app, std::shared_ptr<GtkWebWindow> window) : app_(app), window_(std::move(window)) {}

    void start() {
        poll("(() => document.querySelector('[data-view=\"idle\"] input') ? 'yes' : 'no')()", "yes", [self = shared_from_this()] {
            self->window_->evaluate(kPageDriver, [self](auto) { self->mark("signin", [self] { self->unlock_round(); }); });
        });
    }

private:
    // Prints the mark and goes on once the sampler had its settling time.
    void mark(const std::string& name, std::function<void()> next) {
        if (name == "signin" || name == "list") {
            // What the C library's heap of this process holds at the two memory marks: in use, and
            // freed but kept (the heap's top and free lists), which the sampler counts alike.
            const struct mallinfo2 heap = mallinfo2();
            figure("heap_in_use_" + name, static_cast<double>(heap.uordblks + heap.hblkhd) / (1024 * 1024), "MB");
            figure("heap_kept_free_" + name, static_cast<double>(heap.fordblks) / (1024 * 1024), "MB");
            if (env_or("BENCH_APP_TRIM_PROBE", "") == "1") {
                // Whether those free pages can be given back at all: private memory around a trim.
                figure("private_before_trim_" + name, private_mib(), "MB");
                malloc_trim(0);
                figure("private_after_trim_" + name, private_mib(), "MB");
            }
        }
        say("MARK " + name);
        after(static_cast<int>(std::stod(env_or("BENCH_APP_SETTLE_S", "4")) * 1000), std::move(next));
    }

    // This process's private pages, from /proc.
    static double private_mib() {
        std::FILE* f = std::fopen("/proc/self/smaps_rollup", "r");
        if (!f) return 0;
        char line[256];
        double kib = 0;
        while (std::fgets(line, sizeof line, f)) {
            unsigned long value = 0;
            if (std::sscanf(line, "Private_Clean: %lu", &value) == 1 || std::sscanf(line, "Private_Dirty: %lu", &value) == 1) {
                kib += static_cast<double>(value);
            }
        }
        std::fclose(f);
        return kib / 1024;
    }

    void figure(const std::string& name, double value, const char* unit) {
        say("FIGURE " + name + " " + std::to_string(value) + " " + unit);
    }

    void poll(const std::string& script, const std::string& want, std::function<void()> then, int tries = 6000) {
        window_->evaluate(script, [self = shared_from_this(), script, want, then, tries](std::expected<std::string, std::string> v) {
            if (v && *v == want) return then();
            if (tries <= 0) {
                say("FAILED waiting for " + script.substr(0, 80) + ": " + (v ? *v : v.error()));
                return self->app_.exit(1);
            }
            after(50, [=] { self->poll(script, want, then, tries - 1); });
        });
    }

    // Runs `call` (a __bench step) and hands its JSON outcome on.
    void step(const std::string& key, const std::string& call, std::function<void(nlohmann::json)> then) {
        window_->evaluate("__bench.run(" + nlohmann::json(key).dump() + ", () => " + call + ")", [=, self = shared_from_this()](auto) {
            self->poll("(() => __bench.out[" + nlohmann::json(key).dump() + "] ? 'done' : 'no')()", "done", [=] {
                self->window_->evaluate("JSON.stringify(__bench.out[" + nlohmann::json(key).dump() + "])", [=](auto text) {
                    auto out = nlohmann::json::parse(text ? *text : "null", nullptr, false);
                    if (out.is_discarded() || !out.contains("ok")) {
                        say("FAILED " + key + ": " + (text ? *text : text.error()));
                        return self->app_.exit(1);
                    }
                    then(out["ok"]);
                });
            });
        });
    }

    std::string password() const { return nlohmann::json(env_or("BENCH_APP_PASSWORD", "")).dump(); }

    void unlock_round() {
        step("unlock", "__bench.unlock(" + password() + ")", [self = shared_from_this()](nlohmann::json r) {
            self->figure("unlock_drawn", r["unlockDrawn"], "ms");
            self->figure("unlock_whole_arrived", r["wholeArrived"], "ms");
            self->figure("unlock_whole_drawn", r["wholeDrawn"], "ms");
            self->figure("rest_request_reply", r["restRequestReply"], "ms");
            self->figure("first_part", r["firstPart"].get<bool>() ? 1 : 0, "bool");
            self->figure("request_reply", r["requestReply"], "ms");
            self->figure("reply_drawn", r["replyDrawn"], "ms");
            self->figure("reply_fetched", r["fetched"].get<bool>() ? 1 : 0, "bool");
            // Where the time goes: click -> request posted, request -> notice (the command and the
            // way back), notice -> the body's first bytes.
            self->figure("click_request", r["clickRequest"], "ms");
            self->figure("reply_chars", r["replyChars"], "chars");
            self->figure("page_busy_before_notice", r["pageBusyBeforeNotice"], "ms");
            self->stage_figures("", r);
            self->mark("list", [self] { self->search_round(); });
        });
    }

    void search_round() {
        step("search", "__bench.search('banco')", [self = shared_from_this()](nlohmann::json r) {
            self->figure("search_drawn", r["searchDrawn"], "ms");
            say("SEARCH asked " + r["asked"].dump() + "; icons shown of drawn " + r["icons"].dump());
            self->native_figures();
            self->lists_alone(5, [self] { self->idle_rounds(); }, AloneForms{});
        });
    }

    void stage_figures(const std::string& prefix, const nlohmann::json& r) {
        for (const auto& [name, key] : {std::pair{"request_notice", "requestNotice"}, std::pair{"notice_head", "noticeHead"},
                                        std::pair{"head_read", "headRead"}, std::pair{"read_parsed", "readParsed"}}) {
            figure(prefix + name, r[key], "ms");
        }
    }

    // The list asked alone, `rounds` times with the window idle between: the way back without the
    // unlock's other work around it. Each round asks it the page's way (columns fetched with the
    // request), as columns answered with a notice (the way before), and as objects with a notice
    // (before the columns), in turn; the fastest round of each is its figure.
    struct Alone {
        double best = 1e9;
        nlohmann::json stages;
        void take(const nlohmann::json& r) {
            if (r["requestReply"].get<double>() < best) best = r["requestReply"], stages = r;
        }
    };
    struct AloneForms {
        Alone fetched, noticed, objects;
    };
    void lists_alone(int rounds, std::function<void()> next, AloneForms forms) {
        if (rounds == 0) {
            figure("request_reply_alone", forms.fetched.best, "ms");
            stage_figures("alone_", forms.fetched.stages);
            figure("alone_decode", forms.fetched.stages["decode"], "ms");
            figure("alone_chars", forms.fetched.stages["chars"], "chars");
            figure("request_reply_alone_notice", forms.noticed.best, "ms");
            stage_figures("alone_notice_", forms.noticed.stages);
            figure("request_reply_alone_objects", forms.objects.best, "ms");
            stage_figures("alone_objects_", forms.objects.stages);
            figure("alone_objects_chars", forms.objects.stages["chars"], "chars");
            return next();
        }
        auto self = shared_from_this();
        alone_round("__bench.listAlone(true, true)", [=](nlohmann::json f) mutable {
            forms.fetched.take(f);
            self->alone_round("__bench.listAlone(true, false)", [=](nlohmann::json n) mutable {
                forms.noticed.take(n);
                self->alone_round("__bench.listAlone(false, false)", [=](nlohmann::json o) mutable {
                    forms.objects.take(o);
                    self->lists_alone(rounds - 1, next, forms);
                });
            });
        });
    }
    void alone_round(const std::string& call, std::function<void(nlohmann::json)> then) {
        after(500, [=, self = shared_from_this()] { self->step("alone", call, then); });
    }

    // Idle with the window shown, hidden, locked (the unlock field focused, then not).
    void idle_rounds() {
        auto self = shared_from_this();
        idle("shown", [self] {
            (void)self->window_->hide();
            self->idle("hidden", [self] {
                (void)self->window_->show();
                self->window_->evaluate("document.querySelector('[data-action=\"lock\"]').click(); 'locked'", [self](auto) {
                    // The lock screen's first seconds (the lock forgetting the list, the field's
                    // caret drawn until it quiets) apart from its steady state, which follows them.
                    self->idle_now("locked-first", lock_first_seconds(), [self] {
                        // What still moves on the lock screen, for whoever reads the log.
                        self->window_->evaluate(
                            "JSON.stringify(document.getAnimations().map(a => (a.animationName ?? a.transitionProperty ?? '') + ' ' + (a.effect?.target?.outerHTML ?? '').slice(0, 160)))",
                            [self](auto moving) {
                                say("ANIMATIONS " + (moving ? *moving : moving.error()));
                                self->idle_now("locked", idle_seconds(), [self] {
                                    self->window_->evaluate("document.activeElement?.blur(); 'blurred'", [self](auto) {
                                        self->idle("locked-unfocused", [self] { self->cycles(); });
                                    });
                                });
                            });
                    });
                });
            });
        });
    }

    // The command bodies of the list and the search, natively, as their replies are written for the
    // page (as columns).
    void native_figures(const std::string& prefix = "") {
        auto state = app_.states().try_get<SharedVault>();
        if (!state) return;
        for (const auto& [name, search] : {std::pair{"native_get_entries", ""}, std::pair{"native_search", "banco"}}) {
            double best = 1e9;
            for (int i = 0; i < 3; ++i) {
                const auto begun = Clock::now();
                auto list = commands::get_entries_reply(std::nullopt, std::string(search), true, *state);
                std::string text;
                if (list) {
                    JsonWriter out(text);
                    commands::write_json(out, *list);
                }
                best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - begun).count());
            }
            figure(prefix + name, best, "ms");
        }
        // The search as the page now asks it while its rows are current: ids alone.
        if (auto stamp = commands::get_entry_list_stamp(*state)) {
            double best = 1e9;
            for (int i = 0; i < 3; ++i) {
                const auto begun = Clock::now();
                auto ids = commands::search_entry_ids(std::nullopt, std::string("banco"), *stamp, *state);
                if (ids) (void)ids->dump();
                best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - begun).count());
            }
            figure("native_search_ids", best, "ms");
        }
    }

    // The list's first call after an unlock, natively: the vault locked and opened again by the
    // same command bodies the page's lock and unlock run (the stored session restored with the
    // master password, its pass behind the revision gate included), then the list asked once and
    // written for the page; the fastest of 3. It ends the run: the page is left on its main
    // window over a vault it was not told of.
    void native_first_calls() {
        auto state = app_.states().try_get<SharedVault>();
        if (!state) return;
        double best = 1e9;
        for (int i = 0; i < 3; ++i) {
            commands::vault_lock(*state);
            if (!commands::vault_restore_session(env_or("BENCH_APP_PASSWORD", ""), *state)) {
                say("FAILED the native unlock before the first call");
                return;
            }
            const auto begun = Clock::now();
            auto list = commands::get_entries_reply(std::nullopt, std::string(), true, *state);
            std::string text;
            if (list) {
                JsonWriter out(text);
                commands::write_json(out, *list);
            }
            best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - begun).count());
        }
        figure("native_first_get_entries", best, "ms");
        // The same first call in two parts, as the page asks it at the unlock: the rows that fit the
        // window (24), then the rest of that read (the fastest of 3 each, after a fresh unlock).
        double first_part = 1e9;
        double rest_part = 1e9;
        for (int i = 0; i < 3; ++i) {
            commands::vault_lock(*state);
            if (!commands::vault_restore_session(env_or("BENCH_APP_PASSWORD", ""), *state)) return;
            const auto begun = Clock::now();
            auto first = commands::get_entries_first(24, std::nullopt, std::string(), std::string("name-asc"),
                                                     std::string("en-US"), *state, *window_);
            std::string text;
            if (first) {
                JsonWriter out(text);
                commands::write_json(out, *first);
            }
            const auto between = Clock::now();
            first_part = std::min(first_part, std::chrono::duration<double, std::milli>(between - begun).count());
            if (!first || !first->rest) continue;
            auto rest = commands::get_entries_rest(*first->rest, *state, *window_);
            std::string rest_text;
            if (rest) {
                JsonWriter out(rest_text);
                commands::write_json(out, *rest);
            }
            rest_part = std::min(rest_part, std::chrono::duration<double, std::milli>(Clock::now() - between).count());
        }
        figure("native_first_part", first_part, "ms");
        figure("native_rest_part", rest_part, "ms");
        // The derivation every unlock makes, alone and in this process (the fastest of 3): with the
        // list's first call, the least an unlock to drawn rows can take.
        double derivation = 1e9;
        for (int i = 0; i < 3; ++i) {
            const auto begun = Clock::now();
            auto key = derive_vault_key(env_or("BENCH_APP_PASSWORD", ""), "AAECAwQFBgcICQoLDA0ODw==");
            derivation = std::min(derivation, std::chrono::duration<double, std::milli>(Clock::now() - begun).count());
            if (!key) say("FAILED the derivation");
        }
        figure("native_derivation", derivation, "ms");
    }

    // An idle stretch begins once the state it is in has settled (BENCH_APP_SETTLE_S, as the bare
    // view's does after its first frame): the work of getting there (a lock forgetting the list,
    // a hidden window's last frame) is not idling.
    void idle(const std::string& name, std::function<void()> next) {
        after(static_cast<int>(std::stod(env_or("BENCH_APP_SETTLE_S", "4")) * 1000),
              [self = shared_from_this(), name, next] { self->idle_now(name, idle_seconds(), next); });
    }

    static int idle_seconds() { return std::atoi(env_or("BENCH_APP_IDLE_S", "60").c_str()); }
    // The lock screen's first stretch: 30 s, or the idle stretch when that is shorter (the short run).
    static int lock_first_seconds() { return std::min(30, idle_seconds()); }

    void idle_now(const std::string& name, int seconds, std::function<void()> next) {
        say("MARK idle-" + name + "-begin");
        window_->evaluate("__bench.calls = {}; 'reset'", [](auto) {});
        after(seconds * 1000, [self = shared_from_this(), name, next] {
            say("MARK idle-" + name + "-end");
            self->window_->evaluate(
                "JSON.stringify(Object.entries(__bench.calls).sort((x, y) => y[1] - x[1]).slice(0, 6))", [name, next](auto calls) {
                    say("CALLS idle-" + name + " " + (calls ? *calls : calls.error()));
                    next();
                });
        });
    }

    void cycles() {
        // The lock screen is up: the first cycle's unlock comes from it.
        step("relock", "__bench.unlock(" + password() + ")", [self = shared_from_this()](nlohmann::json) {
            self->cycle(1, std::atoi(env_or("BENCH_APP_CYCLES", "30").c_str()));
        });
    }

    void cycle(int n, int total) {
        if (n > total) {
            native_first_calls();
            return mark("done", [self = shared_from_this()] { self->app_.exit(0); });
        }
        step("cycle", "__bench.cycle(" + password() + ")", [self = shared_from_this(), n, total](nlohmann::json r) {
            // Each cycle's unlock is one more round of the unlock figures, its native list beside it.
            const std::string round = "cycle" + std::to_string(n) + "_";
            self->figure(round + "unlock_drawn", r["unlockDrawn"], "ms");
            self->figure(round + "unlock_whole_drawn", r["wholeDrawn"], "ms");
            self->figure(round + "request_reply", r["requestReply"], "ms");
            self->figure(round + "click_request", r["clickRequest"], "ms");
            self->figure(round + "page_busy_before_notice", r["pageBusyBeforeNotice"], "ms");
            self->native_figures(round);
            if (n == std::max(1, total / 10) || n == total) {
                return self->mark("cycles-" + std::to_string(n), [=] { self->cycle(n + 1, total); });
            }
            self->cycle(n + 1, total);
        });
    }

    App& app_;
    std::shared_ptr<GtkWebWindow> window_;
};

}  // namespace
}  // namespace tolvarium::bench

int main(int argc, char** argv) {
    using namespace tolvarium;
    gtk::GtkApp::prepare_web_process_environment();
    return run([argc, argv](AppConfig config, const AppBuilder& builder) -> std::expected<int, StartError> {
        gtk::GtkApp app(std::move(config));
        // Waits for set-up to have made the main window, then drives it.
        auto waiting = std::make_shared<std::function<void()>>();
        *waiting = [&app, waiting] {
            auto window = std::dynamic_pointer_cast<gtk::GtkWebWindow>(app.get_window("main"));
            if (!window) return bench::after(100, *waiting);
            std::make_shared<bench::Driver>(app, window)->start();
        };
        bench::after(100, *waiting);
        auto ran = app.run(builder, argc, argv);
        release_app_handle(app);
        return ran;
    });
}
