import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, expect, it, vi } from "vitest";
import { connectFakeNative, type FakeNative } from "../../contract/fakeNative";
import es from "../../i18n/es.json";
import { initI18n } from "../../shortcuts";
import type { Entry } from "../../types";
import { VaultApp } from "./VaultApp";

// The second-factor screen fails to draw, as any screen might.
vi.mock("../../screens/mfaLogin/MfaLoginScreen", () => ({
  MfaLoginScreen: () => {
    throw new Error("el dibujo falló");
  },
}));

// The sign-in screen is loaded on demand, which takes a while on a busy machine.
const SLOW = { timeout: 15_000 };
const MARKUP = '<img src="x" onerror="window.__hit = 1"><b>negrita</b>';
let fake: FakeNative;

beforeAll(() => {
  localStorage.setItem("tolvarium_lang", "es");
  initI18n();
});
beforeEach(() => {
  fake = connectFakeNative({
    "plugin:app|version": "1.0.6",
    vault_get_stored_session_info: "ana@example.com",
    vault_get_setting: null,
    vault_get_avatar: null,
  });
});
afterEach(cleanup);

const type = (placeholder: string, value: string) =>
  fireEvent.change(screen.getByPlaceholderText(placeholder), { target: { value } });

it("a recovery code whose unlock fails shows that failure in the recovery view and unlocks nothing else", async () => {
  const BLOCKED = "Demasiados intentos fallidos. Espera 28s antes de intentarlo de nuevo.";
  fake.answers.recovery_unlock = () => Promise.reject(BLOCKED);
  const { container } = render(<VaultApp />);
  fireEvent.click(await screen.findByText("Tengo un código de recuperación", {}, SLOW));
  type("XXXX-XXXX-XXXX-XXXX-XXXX-XXXX", "  ABCD-EFGH-IJKL  ");
  fireEvent.click(screen.getByRole("button", { name: "Recuperar" }));
  expect(await screen.findByText(BLOCKED, {}, SLOW)).toBeTruthy();
  expect(fake.calls).not.toContain("vault_restore_session");
  expect(container.querySelector('[data-view="recover-code"]')).not.toBeNull();
  expect(screen.getByRole("button", { name: "Recuperar" }).hasAttribute("disabled")).toBe(false);
  expect(screen.getByText("v1.0.6")).toBeTruthy();
});

it("a recovery code opens the vault, shows the recovered password on request and changes it for a new one", async () => {
  const changes: Array<Record<string, unknown>> = [];
  Object.assign(fake.answers, {
    recovery_unlock: (args: Record<string, unknown>) =>
      args.code === "ABCD-EFGH-JKMN" ? { master_password: "la-recuperada", factor_id: null } : Promise.reject("Código de recuperación incorrecto"),
    vault_change_password: (args: Record<string, unknown>) => {
      changes.push(args);
      return null;
    },
    get_entries: [],
    get_categories: [],
    get_sync_status: { state: "Idle", last_sync: null, error: null },
    get_recent_entries: [],
    get_all_tags: [],
    vault_lock: null,
  });
  const { container } = render(<VaultApp />);
  fireEvent.click(await screen.findByText("Tengo un código de recuperación", {}, SLOW));
  type("XXXX-XXXX-XXXX-XXXX-XXXX-XXXX", " ABCD-EFGH-JKMN ");
  fireEvent.click(screen.getByRole("button", { name: "Recuperar" }));
  await waitFor(() => expect(container.querySelector('[data-dialog="recovered-password"]')).not.toBeNull(), SLOW);
  await waitFor(() => expect(container.querySelector('[data-screen="main"]')).not.toBeNull(), SLOW);
  const shown = container.querySelector<HTMLInputElement>('[data-field="recovered-password"]')!;
  expect(shown.type).toBe("password");
  fireEvent.click(screen.getByRole("button", { name: "Ver" }));
  expect(shown.type).toBe("text");
  expect(shown.value).toBe("la-recuperada");

  type("Nueva contraseña (mín. 8 caracteres)", "otra-nueva-1");
  type("Repite la nueva contraseña", "otra-nueva-2");
  expect(screen.getByRole("button", { name: "Cambiar contraseña maestra" }).hasAttribute("disabled")).toBe(true);
  type("Repite la nueva contraseña", "otra-nueva-1");
  fireEvent.click(screen.getByRole("button", { name: "Cambiar contraseña maestra" }));
  await screen.findByText("Contraseña maestra cambiada. Desbloquea con la nueva a partir de ahora.", {}, SLOW);
  expect(changes).toStrictEqual([{ oldPassword: "la-recuperada", newPassword: "otra-nueva-1" }]);
  fireEvent.click(screen.getByRole("button", { name: "Hecho" }));
  expect(container.querySelector('[data-dialog="recovered-password"]')).toBeNull();
});

it.each([
  ["the unlock screen", "unlock", async () => {
    fake.answers.vault_restore_session = () => Promise.reject(MARKUP);
    type("Contraseña", "x");
    fireEvent.click(screen.getByRole("button", { name: "Desbloquear" }));
  }],
  ["the browser sign-in", "login", async () => {
    fake.answers.cloud_oauth_start = "http://127.0.0.1/authorize";
    fake.answers.cloud_oauth_await = () => Promise.reject(MARKUP);
    fireEvent.click(await screen.findByRole("button", { name: "Google" }, SLOW));
  }],
])("a native failure on %s is drawn as text, never as markup", async (_what, start, act) => {
  if (start === "login") fake.answers.vault_get_stored_session_info = null;
  const { container } = render(<VaultApp />);
  await waitFor(() => expect(container.querySelector(`[data-screen="${start}"]`)).not.toBeNull(), SLOW);
  await act();
  await waitFor(() => expect(container.textContent).toContain(MARKUP), SLOW);
  expect(container.querySelector("img, b")).toBeNull();
});

it("the main window says the vault is empty only once its list has answered", async () => {
  let answerList!: (list: unknown[]) => void;
  Object.assign(fake.answers, {
    vault_restore_session: null,
    // The opening asks the rows that fit the window first; here they are the whole list.
    get_entries_first: () =>
      new Promise((resolve) => (answerList = (list) => resolve({ first: list, total: list.length, stamp: null, rest: null }))),
    get_categories: [],
    get_sync_status: { state: "Idle", last_sync: null, error: null },
    get_recent_entries: [],
    get_all_tags: [],
  });
  fake.answers.vault_lock = null;
  const { container } = render(<VaultApp />);
  // Each time the vault opens, the last time's list having been read and forgotten since.
  for (let opening = 0; opening < 2; opening++) {
    await waitFor(() => expect(container.querySelector('[data-screen="unlock"]')).not.toBeNull(), SLOW);
    answerList = undefined as never;
    type("Contraseña", "contraseña-maestra");
    fireEvent.click(screen.getByRole("button", { name: "Desbloquear" }));
    await waitFor(() => expect(container.querySelector('[data-screen="main"]')).not.toBeNull(), SLOW);
    await waitFor(() => expect(answerList).toBeTypeOf("function"), SLOW);
    expect(container.querySelector("[data-empty]")).toBeNull();
    answerList([]);
    await waitFor(() => expect(container.querySelector("[data-empty]")).not.toBeNull(), SLOW);
    fireEvent.click(container.querySelector('[data-action="lock"]')!);
  }
});

it("a screen that fails to draw locks the vault natively and, retried, shows the unlock screen", async () => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  fake.answers.vault_restore_session = "factor-1";
  fake.answers.vault_lock = null;
  const { container } = render(<VaultApp />);
  await waitFor(() => expect(container.querySelector('[data-screen="unlock"]')).not.toBeNull(), SLOW);
  type("Contraseña", "contraseña-maestra");
  fireEvent.click(screen.getByRole("button", { name: "Desbloquear" }));
  expect(await screen.findByText("Algo salió mal", {}, SLOW)).toBeTruthy();
  await waitFor(() => expect(fake.calls).toContain("vault_lock"));
  fireEvent.click(screen.getByRole("button", { name: "Reintentar" }));
  await waitFor(() => expect(container.querySelector('[data-screen="unlock"]')).not.toBeNull(), SLOW);
});

const entry = (id: number, title: string): Entry =>
  ({ id, title, username: "", url: "", notes: "", category: "General", entry_type: "password", is_favorite: false, has_totp: false, tags: "",
    updated_at: "2026-01-01T00:00:00Z", created_at: "2026-01-01T00:00:00Z" }) as unknown as Entry;
const press = (key: string) => act(async () => void fireEvent.keyDown(window, { key }));

it("the window's keys go to what covers the list first, then to the list", async () => {
  Object.assign(fake.answers, {
    vault_restore_session: null,
    vault_get_setting: ({ key }: Record<string, unknown>) => (key === "tutorial_seen" ? "true" : null),
    get_entries: [entry(1, "Banco"), entry(2, "Correo")],
    get_entries_first: { first: [entry(1, "Banco"), entry(2, "Correo")], total: 2, stamp: null, rest: null },
    get_categories: ["General"],
    get_sync_status: { state: "Idle", last_sync: null, error: null },
    get_recent_entries: [],
    get_all_tags: [],
  });
  const { container } = render(<VaultApp />);
  const $ = (selector: string) => container.querySelector(selector);
  await waitFor(() => expect($('[data-screen="unlock"]')).not.toBeNull(), SLOW);
  type("Contraseña", "contraseña-maestra");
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

/** The size and weight classes that set how a text is drawn: the nearest of each on its way up. */
function textStyle(node: Node, root: Element): string {
  let size = "";
  let weight = "";
  for (let el = node.parentElement; el && el !== root.parentElement; el = el.parentElement) {
    // `text-base` is a colour in this palette, not a size.
    size ||= [...el.classList].find((c) => /^text-(xs|sm|lg|\d?xl|\[\d+px\])$/.test(c)) ?? "";
    weight ||= [...el.classList].find((c) => /^font-(medium|semibold|bold)$/.test(c)) ?? "";
  }
  return [size, weight].filter(Boolean).join(" ");
}

it("the main window's fonts are looked up while the unlock screen waits: every text style of its first frame", async () => {
  const rows = [
    { ...entry(1, "Banco"), username: "ana", is_favorite: true, has_totp: true },
    { ...entry(2, "Notas"), entry_type: "note" },
    { ...entry(3, "Visa"), entry_type: "card" },
  ];
  Object.assign(fake.answers, {
    vault_restore_session: null,
    vault_get_setting: ({ key }: Record<string, unknown>) => (key === "tutorial_seen" ? "true" : null),
    get_entries: rows,
    get_entries_first: { first: rows, total: rows.length, stamp: null, rest: null },
    get_categories: ["General"],
    get_sync_status: { state: "Ok", last_sync: null, error: null },
    get_recent_entries: [entry(1, "Banco")],
    get_all_tags: ["trabajo"],
  });
  const { container } = render(<VaultApp />);
  await waitFor(() => expect(container.querySelector("[data-text-warmup]")).not.toBeNull(), SLOW);
  expect(container.querySelector('[data-screen="unlock"]')).not.toBeNull();
  const warmed = new Set([...container.querySelectorAll("[data-text-warmup] > span")].map((span) => span.className));
  expect(container.querySelector<HTMLElement>("[data-text-warmup]")!.style.visibility).toBe("hidden");

  type("Contraseña", "contraseña-maestra");
  fireEvent.click(screen.getByRole("button", { name: "Desbloquear" }));
  await waitFor(() => expect(container.querySelector("[data-entry-item]")).not.toBeNull(), SLOW);
  expect(container.querySelector("[data-text-warmup]")).toBeNull();
  const main = container.querySelector('[data-screen="main"]')!;
  const walker = document.createTreeWalker(main, NodeFilter.SHOW_TEXT);
  const drawn = new Set<string>();
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (node.textContent?.trim()) drawn.add(textStyle(node, main));
  }
  expect([...drawn].filter((style) => !warmed.has(style))).toStrictEqual([]);
});
