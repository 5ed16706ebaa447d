import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, expect, it } from "vitest";
import { connectFakeNative, type FakeNative } from "../../contract/fakeNative";
import es from "../../i18n/es.json";
import { initI18n } from "../../shortcuts";
import type { Entry } from "../../types";
import { VaultApp } from "./VaultApp";

const SLOW = { timeout: 15_000 };
let fake: FakeNative;

const entry = (id: number, title: string): Entry =>
  ({ id, title, username: "", url: "", notes: "", category: "General", entry_type: "password", is_favorite: false, has_totp: false, tags: "",
    updated_at: "2026-01-01T00:00:00Z", created_at: "2026-01-01T00:00:00Z" }) as unknown as Entry;

beforeAll(() => {
  localStorage.setItem("tolvarium_lang", "es");
  initI18n();
});
beforeEach(() => {
  fake = connectFakeNative({
    "plugin:app|version": "1.0.6",
    vault_get_stored_session_info: "ana@example.com",
    vault_restore_session: null,
    vault_get_setting: ({ key }: Record<string, unknown>) => (key === "tutorial_seen" ? "true" : null),
    vault_get_avatar: null,
    get_entries: [entry(1, "Banco"), entry(2, "Correo")],
    get_categories: ["General"],
    get_sync_status: { state: "Idle", last_sync: null, error: null },
    get_recent_entries: [],
    get_all_tags: [],
  });
});
afterEach(cleanup);

const press = (key: string) => act(async () => void fireEvent.keyDown(window, { key }));

it("the window's keys go to what covers the list first, then to the list", async () => {
  const { container } = render(<VaultApp />);
  const $ = (selector: string) => container.querySelector(selector);
  await waitFor(() => expect($('[data-screen="unlock"]')).not.toBeNull(), SLOW);
  fireEvent.change(screen.getByPlaceholderText("Contraseña"), { target: { value: "contraseña-maestra" } });
  fireEvent.click(screen.getByRole("button", { name: "Desbloquear" }));
  await waitFor(() => expect($("[data-entry-item]")).not.toBeNull(), SLOW);
  const detail = () => $("[data-detail-title]")?.textContent;

  await press("ArrowDown");
  expect(detail()).toBe("Banco");

  // An open panel covers the list: the arrows are not the list's, and Escape closes the panel
  // before it leaves selection mode.
  fireEvent.click($(`button[title="${es.mainWindow.generatorTitle}"]`)!);
  await waitFor(() => expect($('[data-panel="generator"]')).not.toBeNull(), SLOW);
  await press("ArrowDown");
  expect(detail()).toBe("Banco");
  fireEvent.click($("[data-select-mode]")!);
  await press("Escape");
  await waitFor(() => expect($('[data-panel="generator"]')).toBeNull());
  expect($("[data-selection-bar]")).not.toBeNull();
  await press("Escape");
  expect($("[data-selection-bar]")).toBeNull();

  await press("ArrowDown");
  expect(detail()).toBe("Correo");
  await press("Enter");
  await waitFor(() => expect($('[data-dialog="entry"]')).not.toBeNull(), SLOW);
  expect(($('[data-dialog="entry"] input[name="title"]') as HTMLInputElement | null)?.value).toBe("Correo");
});
