import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, expect, it, vi } from "vitest";
import { connectFakeNative } from "../../contract/fakeNative";
import { setPageShown } from "../../hooks/pageShownForTests";
import { initI18n } from "../../shortcuts";
import type { TeamCategory } from "../../types";
import TeamCategoryPanel from ".";

beforeAll(() => {
  localStorage.setItem("tolvarium_lang", "es");
  initI18n();
});
afterEach(cleanup);

const category: TeamCategory = { id: "c1", owner_id: "olga", name: "Oficina", enc_key: "k", created_at: "" };
const noop = () => {};

it("the owner is never offered to leave, not even before the panel knows who is looking", async () => {
  let answerSetting: (id: string) => void = noop;
  connectFakeNative({
    vault_get_setting: () => new Promise<string>((done) => (answerSetting = done)),
    team_list_entries: [], team_list_members: [], team_list_invitations: [],
  });
  const { container } = render(<TeamCategoryPanel category={category} onClose={noop} onDeleted={noop} onRenamed={noop} />);
  expect(container.querySelector("[data-action=leave-category]")).toBeNull();
  answerSetting("olga");
  expect(await screen.findByRole("button", { name: "Eliminar categoría" })).toBeTruthy();
  expect(container.querySelector("[data-action=leave-category]")).toBeNull();
});

it.each([
  ["entries", "team_list_entries"],
  ["members", "team_list_members"],
  ["invitations", "team_list_invitations"],
])("a team whose %s cannot be read says so instead of looking empty", async (_case, failing) => {
  connectFakeNative({
    vault_get_setting: "mia", team_list_entries: [], team_list_members: [], team_list_invitations: [],
    [failing]: () => Promise.reject("Error del servidor: expected value at line 1 column 1"),
  });
  render(<TeamCategoryPanel category={category} onClose={noop} onDeleted={noop} onRenamed={noop} />);
  expect((await screen.findByRole("alert")).textContent).toBe("No se pudo leer el equipo: Error del servidor: expected value at line 1 column 1");
});

it("the members are read again each minute while shown, never while the window is hidden, and at its showing", async () => {
  vi.useFakeTimers();
  try {
    const fake = connectFakeNative({ vault_get_setting: "mia", team_list_entries: [], team_list_members: [], team_list_invitations: [] });
    const reads = () => fake.calls.filter((c) => c === "team_list_members").length;
    const pass = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));
    const { container } = render(<TeamCategoryPanel category={category} onClose={noop} onDeleted={noop} onRenamed={noop} />);
    await pass(0);
    await act(async () => void fireEvent.click(container.querySelector("[data-tab=members]")!));
    await pass(0);
    const opened = reads();
    await pass(60_000);
    expect(reads()).toBe(opened + 1);

    act(() => setPageShown(false));
    await pass(5 * 60_000);
    expect(reads()).toBe(opened + 1);
    act(() => setPageShown(true));
    await pass(0);
    expect(reads()).toBe(opened + 2);
  } finally {
    setPageShown(true);
    vi.useRealTimers();
  }
});
