import { describe, expect, it } from "vitest";
import type { Entry } from "../types";
import { faviconUrl, isWebUrl, noteText, parseCard, parseCustomFields, sessionIconUrl, visibleEntries } from "./entries";

const entry = (over: Partial<Entry>): Entry =>
  ({
    id: 1, title: "t", username: "", url: "", notes: "", category: "General", entry_type: "password", tags: "",
    custom_fields: "[]", is_favorite: false, has_totp: false, created_at: "", updated_at: "", ...over,
  }) as Entry;

describe("the icon address", () => {
  const base = "http://127.0.0.1:9/favicons";
  it.each([
    ["https://mail.example.com/login?session=abc#x", `${base}?domain=mail.example.com&sz=24`],
    ["http://user:secret@bank.example:8443/p", `${base}?domain=bank.example&sz=24`],
    ["example.org/reset?token=t0k3n", `${base}?domain=example.org&sz=24`],
    ["  https://spaced.example/  ", `${base}?domain=spaced.example&sz=24`],
  ])("tells the service only the host of %s", (url, expected) => {
    expect(faviconUrl(base, entry({ url }), 24)).toBe(expected);
  });

  it.each([
    ["a note", entry({ entry_type: "note", url: "https://example.com" }), base],
    ["a login without an address", entry({ url: "" }), base],
    ["an address that is no web address", entry({ url: "ftp://files.example" }), base],
    ["no icon service", entry({ url: "https://example.com" }), ""],
  ])("asks nothing for %s", (_, e, b) => {
    expect(faviconUrl(b, e, 32)).toBeNull();
  });
});

describe("the icon kept for the run", () => {
  const base = "http://127.0.0.1:9/favicons";
  it.each([
    ["https://mail.example.com/login?session=abc#x", "/__icon?domain=mail.example.com&sz=24"],
    ["http://user:secret@bank.example:8443/p", "/__icon?domain=bank.example&sz=24"],
    ["https://[::1]:8080/x", "/__icon?domain=%5B%3A%3A1%5D&sz=24"],
    ["https://Ñandú.example/", "/__icon?domain=xn--and-6ma2c.example&sz=24"],
  ])("is asked of the program's own origin, by host alone, for %s", (url, expected) => {
    expect(sessionIconUrl(base, entry({ url }), 24)).toBe(expected);
  });

  it.each([
    ["a note", entry({ entry_type: "note", url: "https://example.com" }), base],
    ["a login without an address", entry({ url: "" }), base],
    ["an address that is no web address", entry({ url: "ftp://files.example" }), base],
    ["no icon service", entry({ url: "https://example.com" }), ""],
  ])("is not asked for %s", (_, e, b) => {
    expect(sessionIconUrl(b, e, 24)).toBeNull();
  });
});

describe("which addresses open in the browser", () => {
  it.each([
    ["https://example.com/login", true],
    ["http://intranet_1", true],
    ["https://", false],
    ["https://a", false],
    ["https:// spaced.example", false],
    [" https://example.com", false],
    ["javascript:alert(1)", false],
    ["file:///etc/passwd", false],
    ["mailto:ana@example.com", false],
    ["HTTPS://EXAMPLE.COM", false],
  ])("%s → %s", (url, opens) => {
    expect(isWebUrl(url)).toBe(opens);
  });
});

describe("the list's filters", () => {
  const list = [
    entry({ id: 1, tags: "work, casa" }),
    entry({ id: 2, tags: "casas", is_favorite: true }),
    entry({ id: 3, tags: " casa ", entry_type: "card" }),
  ];
  it("a tag matches whole trimmed tags only", () => {
    expect(visibleEntries(list, "__tag:casa", null, null).map((e) => e.id)).toEqual([1, 3]);
  });
  it("favourites, health ids and the type narrow one after the other, keeping the order", () => {
    expect(visibleEntries(list, "__favorites__", null, null).map((e) => e.id)).toEqual([2]);
    expect(visibleEntries(list, null, [3, 1], null).map((e) => e.id)).toEqual([1, 3]);
    expect(visibleEntries(list, "__tag:casa", [1, 3], "card").map((e) => e.id)).toEqual([3]);
  });
});

describe("the JSON texts inside entries", () => {
  it("a card text that is not a JSON object reads as an empty card", () => {
    for (const text of ["", "not json", "[1,2]", "null"]) expect(parseCard(text)).toEqual({ number: "", expiry: "", cvv: "" });
    expect(parseCard('{"number":"4111","cvv":7}')).toEqual({ number: "4111", expiry: "", cvv: "" });
  });
  it("custom fields that are not a JSON list count as none", () => {
    expect(parseCustomFields("{")).toEqual([]);
    expect(parseCustomFields('[{"key":"","value":""},{"key":"PIN","value":"1"}]')).toEqual([
      { key: "", value: "" },
      { key: "PIN", value: "1" },
    ]);
  });
});

describe("a secure note's text, whichever field holds it", () => {
  it.each([
    ["made here: the secret field", "código 1234", "", "código 1234"],
    ["imported: the notes field", "", "SSID casa\nclave", "SSID casa\nclave"],
    ["not read yet: the notes field", null, "SSID casa", "SSID casa"],
    ["both: the secret first", "secreto", "nota", "secreto\n\nnota"],
    ["neither", "", "", ""],
  ] as const)("%s", (_what, secret, notes, shown) => {
    expect(noteText(secret, notes)).toBe(shown);
  });
});
