import { act, cleanup, fireEvent, render, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { connectFakeNative } from "../../contract/fakeNative";
import en from "../../i18n/en.json";
import es from "../../i18n/es.json";
import { changeLanguage, initI18n } from "../../shortcuts";
import type { Entry } from "../../types";
import { isOldPassword, OLD_PASSWORD_DAYS } from "./EntryCard";
import { EntryDetail } from "./EntryDetail";
import { EntryIcon } from "./EntryIcon";
import { NoteMarkdown } from "./NoteMarkdown";

afterEach(cleanup);

const html = (text: string, form: "card" | "detail") => render(<NoteMarkdown text={text} form={form} />).container.innerHTML;

describe("a note's light Markdown", () => {
  it.each([
    ["## Banco", "detail", "<h3", "Banco"],
    ["## Banco", "card", "<p", "Banco"],
    ["* uno", "card", "<li", "uno"],
    ["* uno", "detail", "<p", "* uno"],
    ["-\tdos", "detail", "<li", "dos"],
  ] as const)("%j in the %s form", (text, form, tag, shown) => {
    const out = html(text, form);
    expect(out).toContain(tag);
    expect(out).toContain(shown);
    cleanup();
  });

  it("bold, italic and code marks show in both forms, and markup stays text", () => {
    for (const form of ["card", "detail"] as const) {
      const { container } = render(<NoteMarkdown text={"**n** y *c* con `k` <b>x</b>"} form={form} />);
      expect(container.querySelector("strong")?.textContent).toBe("n");
      expect(container.querySelector("em")?.textContent).toBe("c");
      expect(container.querySelector("code")?.textContent).toBe("k");
      expect(container.querySelector("b")).toBeNull();
      cleanup();
    }
  });
});

describe("the old-password dot", () => {
  const now = Date.parse("2026-12-16T00:00:00Z");
  const daysAgo = (d: number) => new Date(now - d * 86_400_000).toISOString();
  it.each([
    [OLD_PASSWORD_DAYS + 1, "password", true],
    [OLD_PASSWORD_DAYS - 1, "password", false],
    [OLD_PASSWORD_DAYS + 1, "note", false],
  ])("%i days for a %s: %s", (days, kind, old) => {
    expect(isOldPassword({ entry_type: kind, updated_at: daysAgo(days) }, now)).toBe(old);
  });
  it("a time that does not read shows no dot", () => {
    expect(isOldPassword({ entry_type: "password", updated_at: "ayer" }, now)).toBe(false);
  });
});

describe("a list row's icon", () => {
  const afterFrame = () =>
    act(() => new Promise<void>((done) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 0)))));
  const shownSrc = (container: HTMLElement) => container.querySelector("img")?.getAttribute("src") ?? null;

  it("is asked for only after the row was drawn, and a row given another entry never shows the previous one's", async () => {
    const { container, rerender } = render(<EntryIcon src="/i?domain=a" className="" />);
    expect(shownSrc(container)).toBeNull();
    await afterFrame();
    expect(shownSrc(container)).toBe("/i?domain=a");
    rerender(<EntryIcon src="/i?domain=b" className="" />);
    expect(shownSrc(container)).toBeNull();
    await afterFrame();
    expect(shownSrc(container)).toBe("/i?domain=b");
  });

  it("one that fails to load goes away without hiding the next entry's", async () => {
    const { container, rerender } = render(<EntryIcon src="/i?domain=a" className="" />);
    await afterFrame();
    fireEvent.error(container.querySelector("img")!);
    expect(shownSrc(container)).toBeNull();
    rerender(<EntryIcon src="/i?domain=b" className="" />);
    await afterFrame();
    expect(shownSrc(container)).toBe("/i?domain=b");
  });
});

describe("the detail's icon", () => {
  const login = (id: number, url: string): Entry => ({
    id, title: `t${id}`, username: "", password_enc: "", url, notes: "", category: "General",
    created_at: "2026-12-01T00:00:00Z", updated_at: "2026-12-01T00:00:00Z", cloud_id: null,
    client_updated_at: "2026-12-01T00:00:00Z", is_deleted: false, synced_at: null, is_favorite: false,
    entry_type: "password", has_totp: false, custom_fields: "", tags: "", last_used_at: null,
  });
  const detail = (entry: Entry) => (
    <EntryDetail entry={entry} onEdit={() => {}} onDelete={() => {}} onToggleFavorite={() => {}}
      getPassword={async () => ""} clipboardClearSec={0} faviconBase="/icons" />
  );

  it("one that failed to load does not hide the next entry's", () => {
    initI18n();
    const { container, rerender } = render(detail(login(1, "https://a.example")));
    const failed = container.querySelector("img")!;
    fireEvent.error(failed);
    expect(failed.style.display).toBe("none");
    rerender(detail(login(2, "https://b.example")));
    const next = container.querySelector("img")!;
    expect(next.getAttribute("src")).toContain("b.example");
    expect(next.style.display).toBe("");
  });
});

describe("the detail's body", () => {
  const entry = (over: Partial<Entry>): Entry => ({
    id: 7, title: "Banco", username: "ana", password_enc: "x", url: "", notes: "", category: "General",
    created_at: "2026-12-01T00:00:00Z", updated_at: "2026-12-01T00:00:00Z", cloud_id: null,
    client_updated_at: "2026-12-01T00:00:00Z", is_deleted: false, synced_at: null, is_favorite: false,
    entry_type: "password", has_totp: false, custom_fields: "", tags: "", last_used_at: null, ...over,
  });
  const detail = (e: Entry) =>
    render(<EntryDetail entry={e} onEdit={() => {}} onDelete={() => {}} onToggleFavorite={() => {}}
      getPassword={async () => "secreto"} clipboardClearSec={0} faviconBase="" />);

  it("shows the TOTP code split after its third digit and copies it whole", async () => {
    localStorage.setItem("tolvarium_lang", "es");
    initI18n();
    connectFakeNative({ get_totp_code: { code: "123456", seconds_remaining: 20 }, get_password_history: [] });
    let copied = "";
    Object.defineProperty(navigator, "clipboard", { configurable: true, value: { writeText: async (text: string) => void (copied = text) } });
    const { container } = detail(entry({ has_totp: true }));
    await waitFor(() => expect(container.querySelector('[data-field="totp"] [data-value]')?.textContent).toBe("123 456"));
    await act(async () => void fireEvent.click(container.querySelector('[data-copy="totp"]')!));
    expect(copied).toBe("123456");
  });

  it.each(["es", "en"] as const)("heads the custom fields and the tags in %s", async (lang) => {
    initI18n();
    await changeLanguage(lang);
    connectFakeNative({ get_password_history: [] });
    const table = lang === "es" ? es : en;
    const { container } = detail(entry({ custom_fields: JSON.stringify([{ key: "PIN", value: "4321" }, { key: "vacío", value: "" }]), tags: "banco, casa" }));
    const custom = container.querySelector('[data-section="custom-fields"]');
    expect(custom?.textContent).toContain(table.entryDetail.customFields);
    expect(custom?.querySelectorAll("[data-field]").length).toBe(1);
    expect(container.querySelector('[data-section="tags"]')?.textContent).toContain(table.entryDetail.tags);
    cleanup();
    const bare = detail(entry({}));
    expect(bare.container.querySelector('[data-section="custom-fields"]')).toBeNull();
    expect(bare.container.querySelector('[data-section="tags"]')).toBeNull();
  });
});
