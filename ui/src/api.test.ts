import { beforeEach, describe, expect, it } from "vitest";
import { api } from "./api";
import { connect } from "./platform/core";

type Sent = { cmd: string; args: Record<string, unknown>; options?: unknown };
let sent: Sent[];
let answer: (cmd: string) => Promise<unknown>;

beforeEach(() => {
  sent = [];
  answer = async () => null;
  connect(() => ({
    call: (cmd, args, options) => {
      sent.push({ cmd, args, options });
      return answer(cmd);
    },
    subscribe: () => {},
  }));
});

async function sentBy(call: () => Promise<unknown>): Promise<Sent> {
  await call();
  expect(sent).toHaveLength(1);
  return sent[0];
}

describe("command client arguments", () => {
  const cases: Array<[string, () => Promise<unknown>, string, Record<string, unknown>]> = [
    ["getEntries without arguments lists everything", () => api.getEntries(), "get_entries", { category: null, search: "", columns: true }],
    ["getEntries with null and a search text", () => api.getEntries(null, "mail"), "get_entries", { category: null, search: "mail", columns: true }],
    ["getEntries keeps an empty category text", () => api.getEntries("", ""), "get_entries", { category: "", search: "", columns: true }],
    ["getRecentEntries defaults to 5", () => api.getRecentEntries(), "get_recent_entries", { limit: 5 }],
    ["getRecentEntries with null defaults to 5", () => api.getRecentEntries(null), "get_recent_entries", { limit: 5 }],
    ["getRecentEntries keeps 0", () => api.getRecentEntries(0), "get_recent_entries", { limit: 0 }],
    ["getAccessLog defaults to 200", () => api.getAccessLog(), "get_access_log", { limit: 200 }],
    ["vaultHealth without argument sends null", () => api.vaultHealth(), "vault_health", { maxAgeDays: null }],
    ["vaultHealth with 90", () => api.vaultHealth(90), "vault_health", { maxAgeDays: 90 }],
    ["generatePassphrase defaults", () => api.generatePassphrase(), "generate_passphrase", { wordCount: 4, separator: "-", lang: "es" }],
    ["generatePassphrase keeps an empty separator", () => api.generatePassphrase(6, "", "en"), "generate_passphrase", { wordCount: 6, separator: "", lang: "en" }],
    ["generatePassphrase null falls back", () => api.generatePassphrase(null, null, null), "generate_passphrase", { wordCount: 4, separator: "-", lang: "es" }],
    ["teamListAuditLog omitted limit is 100", () => api.teamListAuditLog("c1"), "team_list_audit_log", { categoryId: "c1", limit: 100 }],
    ["teamListAuditLog explicit null stays null", () => api.teamListAuditLog("c1", null), "team_list_audit_log", { categoryId: "c1", limit: null }],
    ["no-argument command sends an empty object", () => api.isInitialized(), "vault_is_initialized", {}],
    ["method name differs from command", () => api.getStoredAvatar(), "vault_get_avatar", {}],
    ["discord methods keep the cloud prefix", () => api.discordStart(), "cloud_discord_start", {}],
    ["camelCase keys in declared order", () => api.getHistoryPassword(7, 3), "get_history_password", { historyId: 7, entryId: 3 }],
    ["values are not trimmed", () => api.cloudLogin("  A@B.C ", " pw "), "cloud_login", { email: "  A@B.C ", password: " pw " }],
    ["auto-backup config keeps an empty folder and any hour", () => api.setAutoBackupConfig(true, 24, "", -1), "set_auto_backup_config", { enabled: true, intervalHours: 24, dir: "", preferredHour: -1 }],
  ];
  it.each(cases)("%s", async (_name, call, cmd, args) => {
    const s = await sentBy(call);
    expect(s.cmd).toBe(cmd);
    expect(s.args).toStrictEqual(args);
    expect(Object.keys(s.args)).toEqual(Object.keys(args));
  });

  it("asks the main list alone to be fetched as a body with its request", async () => {
    for (const call of [() => api.getEntries(), () => api.getEntries("Trabajo", "banco"), () => api.getTrash(), () => api.getCategories()]) {
      await call();
    }
    expect(sent.map((s) => [s.cmd, s.options])).toStrictEqual([
      ["get_entries", { asBody: true }], ["get_entries", { asBody: true }], ["get_trash", undefined], ["get_categories", undefined],
    ]);
  });

  it("sends an undefined phone as given, which the wire then leaves out", async () => {
    const s = await sentBy(() => api.cloudMfaEnroll("totp"));
    expect(s.cmd).toBe("cloud_mfa_enroll");
    expect(s.args).toHaveProperty("phone", undefined);
    expect(JSON.parse(JSON.stringify(s.args))).toStrictEqual({ factorType: "totp" });
  });

  it.each([
    ["teamAddEntry", () => api.teamAddEntry("c", "k", "T", "u", "p", "https://x", "n", "S"), "team_add_entry", { categoryId: "c", encKey: "k" }],
    ["teamUpdateEntry", () => api.teamUpdateEntry("e", "c", "k", "T", "u", "p", "https://x", "n", "S"), "team_update_entry", { entryId: "e", categoryId: "c", encKey: "k" }],
  ] as const)("%s groups the six entry fields into one entry object", async (_n, call, cmd, ids) => {
    const s = await sentBy(call);
    expect(s.cmd).toBe(cmd);
    expect(s.args).toStrictEqual({
      ...ids,
      entry: { title: "T", username: "u", password: "p", url: "https://x", notes: "n", totp_secret: "S" },
    });
  });

  it("passes nested objects through untouched", async () => {
    const entry = {
      title: " x ", username: "", password: "", url: "", notes: "", category: "General",
      entry_type: "password", custom_fields: '[{"key":"a","value":"b"}]',
    };
    const s = await sentBy(() => api.addEntry(entry));
    expect(s.args.entry).toBe(entry);
  });
});

describe("command client results", () => {
  it("hands back the native result unchanged", async () => {
    const result = [{ id: "1", title: "B" }, { id: "2", title: "a" }];
    answer = async () => result;
    await expect(api.getEntries()).resolves.toBe(result);
    await expect(api.getRecentEntries()).resolves.toBe(result);
  });

  it("turns the list's columns back into the entries, members in the order they came", async () => {
    answer = async () => ({
      columns: { id: [7, 3], title: ["B", "a"], cloud_id: [null, "c-3"], is_favorite: [true, false], tags: ["", "x,y"] },
    });
    const entries = await api.getEntries();
    expect(entries).toStrictEqual([
      { id: 7, title: "B", cloud_id: null, is_favorite: true, tags: "" },
      { id: 3, title: "a", cloud_id: "c-3", is_favorite: false, tags: "x,y" },
    ]);
    expect(entries.map((e) => Object.keys(e))).toEqual([
      ["id", "title", "cloud_id", "is_favorite", "tags"],
      ["id", "title", "cloud_id", "is_favorite", "tags"],
    ]);
  });

  it("turns the columns of every member back into the same entries as the objects would be", async () => {
    const objects = [
      { id: 2, title: "a", username: "u", password_enc: "p", url: "https://a", notes: "", category: "General",
        created_at: "c", updated_at: "u2", cloud_id: null, client_updated_at: "cu", is_deleted: false, synced_at: null,
        is_favorite: true, entry_type: "password", has_totp: false, custom_fields: "[]", tags: "", last_used_at: null },
      { id: 1, title: "B", username: "", password_enc: "", url: "", notes: "n", category: "Trabajo",
        created_at: "c1", updated_at: "u1", cloud_id: "x", client_updated_at: "cu1", is_deleted: false,
        synced_at: "s", is_favorite: false, entry_type: "note", has_totp: true, custom_fields: "[]", tags: "t",
        last_used_at: "l" },
    ];
    const names = Object.keys(objects[0]) as Array<keyof (typeof objects)[0]>;
    answer = async () => ({ columns: Object.fromEntries(names.map((n) => [n, objects.map((o) => o[n])])) });
    const entries = await api.getEntries();
    expect(entries).toStrictEqual(objects);
    expect(entries.map((e) => Object.keys(e))).toEqual([names, names]);
  });

  it.each([
    ["an empty list's columns", { columns: { id: [], title: [] } }, []],
    ["no columns at all", { columns: {} }, []],
  ])("turns %s into no entries", async (_name, wire, expected) => {
    answer = async () => wire;
    await expect(api.getEntries()).resolves.toStrictEqual(expected);
  });

  it("rejects with exactly the native error text", async () => {
    answer = async () => {
      throw "El vault está bloqueado";
    };
    await expect(api.getPassword(1)).rejects.toBe("El vault está bloqueado");
  });
});
