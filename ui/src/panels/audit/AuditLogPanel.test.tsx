import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { cleanup, render, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { connectFakeNative } from "../../contract/fakeNative";
import en from "../../i18n/en.json";
import es from "../../i18n/es.json";
import { changeLanguage, initI18n } from "../../shortcuts";
import AuditLogPanel from "./index";

afterEach(cleanup);

function nativeSources(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return nativeSources(path);
    return /\.(cpp|hpp)$/.test(name) ? [path] : [];
  });
}

/** Every event type the native side writes to the access log: the literal first argument of
 *  `log_access` and `insert_access_log`, and the event a second-factor verification is told to
 *  write. */
function writtenEventTypes(): string[] {
  const found = new Set<string>();
  for (const file of nativeSources(join(__dirname, "../../../../src"))) {
    const text = readFileSync(file, "utf8");
    for (const m of text.matchAll(/(?:log_access|insert_access_log)\(\s*"([a-z_]+)"/g)) found.add(m[1]);
    for (const m of text.matchAll(/mfa_verify\([^;]*?"([a-z_]+)"/g)) found.add(m[1]);
  }
  return [...found].sort();
}

describe("the access log", () => {
  const events = writtenEventTypes();

  it("finds the events the native side writes", () => {
    expect(events).toEqual(expect.arrayContaining(["unlock_ok", "unlock_fail", "cloud_login", "mfa_enrolled", "ext_token_reset"]));
  });

  it.each([["es", es], ["en", en]] as const)("names every written event in %s", (_lang, table) => {
    const labels = table.audit.events as Record<string, string>;
    expect(events.filter((type) => !labels[type])).toEqual([]);
  });

  it.each([["es", es], ["en", en]] as const)("shows a row's event by its %s label, never by its raw name", async (lang, table) => {
    initI18n();
    await changeLanguage(lang);
    connectFakeNative({
      get_access_log: [
        { id: 2, event_type: "oauth_login", detail: "ana@example.com", created_at: "2026-12-17 09:00:00" },
        { id: 1, event_type: "unlock_ok", detail: "", created_at: "2026-12-17 08:00:00" },
      ],
    });
    const { container } = render(<AuditLogPanel onClose={() => {}} />);
    await waitFor(() => expect(container.querySelectorAll("[data-log-row]").length).toBe(2));
    const badges = [...container.querySelectorAll("[data-log-row] td:nth-child(2)")].map((cell) => cell.textContent);
    expect(badges).toEqual([table.audit.events.oauth_login, table.audit.events.unlock_ok]);
  });
});
