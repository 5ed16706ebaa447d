import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { connectFakeNative, type Answer } from "../../contract/fakeNative";
import { initI18n } from "../../shortcuts";
import type { Entry } from "../../types";
import { QuickAccessWindow } from "./QuickAccessWindow";

const entry = (id: number, title: string, type = "password", passwordEnc = "enc", username = ""): Entry =>
  ({ id, title, username, url: "", entry_type: type, password_enc: passwordEnc }) as Entry;

let answers: Record<string, Answer>;
let calls: string[];
let written: string[];

beforeEach(() => {
  localStorage.setItem("tolvarium_lang", "es");
  initI18n();
  written = [];
  Object.defineProperty(navigator, "clipboard", {
    configurable: true,
    value: { writeText: async (text: string) => void written.push(text) },
  });
  answers = { vault_is_locked: false, get_entries: [] };
  calls = connectFakeNative(answers).calls;
});
afterEach(() => cleanup());

// How long a check waits for the page to show what it expects. A bound for a page that never
// gets there, not a pace: the suite shares the machine with builds and other test runs, where
// the library's default second is not always enough.
const SETTLES = { timeout: 10_000 };

const key = (k: string) => act(async () => void fireEvent.keyDown(window, { key: k }));
const titles = () => screen.queryAllByText((_, el) => el?.hasAttribute("data-entry-title") ?? false).map((el) => el.textContent);

async function shown(entries: Entry[]) {
  answers.get_entries = entries;
  render(<QuickAccessWindow />);
  if (entries.length > 0) await waitFor(() => expect(titles()).not.toEqual([]), SETTLES);
  else await screen.findByText(/No hay entradas|Vault bloqueado/, {}, SETTLES);
}

describe("copying the highlighted entry with Enter", () => {
  const cases: Array<[string, Entry, string, string | null]> = [
    ["a login copies its password", entry(1, "Banco"), "s3creta", "s3creta"],
    ["a card copies its number", entry(1, "Visa", "card"), '{"number":"4111 1111","cvv":"123"}', "4111 1111"],
    ["an identity copies its identity number", entry(1, "DNI", "identity"), '{"id_number":"12345678Z"}', "12345678Z"],
    ["a card whose text is not JSON copies the whole text", entry(1, "Visa", "card"), "4111 plain", "4111 plain"],
    ["a card without the member copies the whole text", entry(1, "Visa", "card"), '{"cvv":"1"}', '{"cvv":"1"}'],
    ["a note copies nothing", entry(1, "Nota", "note"), "texto", null],
    ["a login with an empty password copies nothing", entry(1, "Vacía", "password", ""), "", null],
  ];
  it.each(cases)("%s", async (_, item, secret, expected) => {
    answers.get_password = (args: Record<string, unknown>) => (args.id === item.id ? secret : Promise.reject("wrong id"));
    await shown([item]);
    await key("Enter");
    if (expected === null) {
      await act(async () => {});
      expect(calls).not.toContain("get_password");
      expect(written).toEqual([]);
    } else {
      await waitFor(() => expect(written).toEqual([expected]), SETTLES);
      await waitFor(() => expect(document.querySelector("[data-copied]")).not.toBeNull(), SETTLES);
      await waitFor(() => expect(calls).toContain("plugin:window|hide"), SETTLES);
    }
  });

  // Enter on a shown login whose password the test answers later, once the copy asked for it.
  async function copyAwaitingPassword() {
    const answer: { give?: (secret: string) => void; refuse?: (reason: string) => void } = {};
    answers.get_password = () => new Promise((resolve, reject) => Object.assign(answer, { give: resolve, refuse: reject }));
    await shown([entry(1, "Banco")]);
    await key("Enter");
    await waitFor(() => expect(calls).toContain("get_password"), SETTLES);
    return { give: answer.give!, refuse: answer.refuse! };
  }

  it("a copy that fails shows nothing and keeps the window", async () => {
    const { refuse } = await copyAwaitingPassword();
    // Past the moment a finished copy would hide the window, on a clock the test moves itself.
    vi.useFakeTimers();
    try {
      await act(async () => {
        refuse("El vault está bloqueado");
        await vi.advanceTimersByTimeAsync(5_000);
      });
    } finally {
      vi.useRealTimers();
    }
    expect(written).toEqual([]);
    expect(document.querySelector("[data-copied]")).toBeNull();
    expect(calls).not.toContain("plugin:window|hide");
  });
  it("a window gone before its copy's pause ends hides nothing afterwards", async () => {
    const { give } = await copyAwaitingPassword();
    vi.useFakeTimers();
    try {
      await act(async () => {
        give("s3creta");
        await vi.advanceTimersByTimeAsync(0);
      });
      expect(written).toEqual(["s3creta"]);
      cleanup();
      await vi.advanceTimersByTimeAsync(5_000);
    } finally {
      vi.useRealTimers();
    }
    // A pause that outlived its window would hide whichever window the page shows next.
    expect(calls).not.toContain("plugin:window|hide");
  });
});

describe("the list and the keys", () => {
  it("lists only the first 12 of 30 matches, in the native order", async () => {
    await shown(Array.from({ length: 30 }, (_, i) => entry(i + 1, `Entrada ${String(i + 1).padStart(2, "0")}`)));
    expect(titles()).toEqual(Array.from({ length: 12 }, (_, i) => `Entrada ${String(i + 1).padStart(2, "0")}`));
  });

  it("arrows stop at the ends and Enter copies the highlighted row", async () => {
    answers.get_password = (args: Record<string, unknown>) => `clave-${args.id}`;
    await shown([entry(1, "A"), entry(2, "B"), entry(3, "C")]);
    for (const k of ["ArrowDown", "ArrowDown", "ArrowDown", "ArrowUp"]) await key(k);
    expect(document.querySelector("[data-selected]")?.getAttribute("data-entry-row")).toBe("2");
    await key("Enter");
    await waitFor(() => expect(written).toEqual(["clave-2"]), SETTLES);
  });

  it("Enter pressed the moment new rows show copies from those rows, not from the list before", async () => {
    answers.get_password = (args: Record<string, unknown>) => `clave-${args.id}`;
    await shown([entry(1, "Viejo")]);
    answers.get_entries = [entry(2, "Nuevo")];
    const pressOnArrival = new MutationObserver(() => {
      if (!titles().includes("Nuevo")) return;
      pressOnArrival.disconnect();
      fireEvent.keyDown(window, { key: "Enter" });
    });
    pressOnArrival.observe(document.body, { subtree: true, childList: true, characterData: true });
    fireEvent.change(screen.getByPlaceholderText("Buscar entrada…"), { target: { value: "n" } });
    await waitFor(() => expect(written).toEqual(["clave-2"]), SETTLES);
  });

  it("arrow down on an empty list, then Enter, copies nothing", async () => {
    await shown([]);
    await key("ArrowDown");
    await key("ArrowUp");
    await key("Enter");
    expect(calls).not.toContain("get_password");
  });

  it("typing asks the native search with the text as typed and resets the selection", async () => {
    const searches: unknown[] = [];
    await shown([entry(1, "A"), entry(2, "B")]);
    answers.get_entries = (args: Record<string, unknown>) => {
      searches.push(args.search);
      return [entry(3, "Correo"), entry(4, "Cuenta")];
    };
    await key("ArrowDown");
    fireEvent.change(screen.getByPlaceholderText("Buscar entrada…"), { target: { value: " co" } });
    await waitFor(() => expect(titles()).toEqual(["Correo", "Cuenta"]), SETTLES);
    expect(searches).toEqual([" co"]);
    expect(document.querySelector("[data-selected]")?.getAttribute("data-entry-row")).toBe("3");
  });

  it("a failing lock query shows the locked view", async () => {
    answers.vault_is_locked = () => Promise.reject("boom");
    render(<QuickAccessWindow />);
    await screen.findByText("Vault bloqueado. Desblóquealo desde la app principal.", {}, SETTLES);
  });
});

describe("after a lock or a sign-out", () => {
  it("the window shown again holds no titles or user names from before", async () => {
    await shown([entry(1, "Banco Central", "password", "enc", "ana@example.com")]);
    expect(screen.queryByText("ana@example.com")).not.toBeNull();
    answers.vault_is_locked = true;
    await act(async () => void window.dispatchEvent(new Event("focus")));
    await screen.findByText("Vault bloqueado. Desblóquealo desde la app principal.", {}, SETTLES);
    expect(titles()).toEqual([]);
    expect(document.body.textContent).not.toMatch(/Banco Central|ana@example\.com/);
  });

  it("a vault opened by someone else shows that vault's entries, not the old ones", async () => {
    await shown([entry(1, "Banco Central")]);
    answers.get_entries = [entry(7, "Correo de Berta")];
    await act(async () => void window.dispatchEvent(new Event("focus")));
    await waitFor(() => expect(titles()).toEqual(["Correo de Berta"]), SETTLES);
  });

  it("a window that showed the locked view stays locked until the user types", async () => {
    answers.vault_is_locked = true;
    await shown([]);
    answers.vault_is_locked = false;
    answers.get_entries = [entry(1, "Banco")];
    await act(async () => void window.dispatchEvent(new Event("focus")));
    expect(screen.queryByText("Vault bloqueado. Desblóquealo desde la app principal.")).not.toBeNull();
    fireEvent.change(screen.getByPlaceholderText("Buscar entrada…"), { target: { value: "b" } });
    await waitFor(() => expect(titles()).toEqual(["Banco"]), SETTLES);
  });
});

it("focus loss hides the window unless focus comes back first", async () => {
  await shown([entry(1, "A")]);
  vi.useFakeTimers();
  try {
    window.dispatchEvent(new Event("blur"));
    window.dispatchEvent(new Event("focus"));
    await vi.advanceTimersByTimeAsync(500);
    expect(calls).not.toContain("plugin:window|hide");
    window.dispatchEvent(new Event("blur"));
    await vi.advanceTimersByTimeAsync(150);
    expect(calls).toContain("plugin:window|hide");
  } finally {
    vi.useRealTimers();
  }
});

describe("a row's icon", () => {
  it("is served by the program, which asks the icon service named by the native side by host alone", async () => {
    answers.get_favicon_service_url = "https://icons.example/s2/favicons";
    await shown([{ ...entry(1, "Correo"), url: "https://mail.example.com/inbox?user=ana#x" }, entry(2, "Nota", "note")]);
    const icon = await waitFor(() => {
      const img = document.querySelector('[data-entry-row="1"] img');
      expect(img).not.toBeNull();
      return img!.getAttribute("src")!;
    }, SETTLES);
    expect(icon).toBe("/__icon?domain=mail.example.com&sz=24");
    expect(document.querySelector('[data-entry-row="2"] img')).toBeNull();
    expect(document.querySelector('[data-entry-row="2"]')?.textContent).toContain("📝");
  });

  it("a failed address query leaves the type icons", async () => {
    await shown([{ ...entry(1, "Correo"), url: "https://mail.example.com" }]);
    await act(async () => {});
    expect(document.querySelector('[data-entry-row="1"] img')).toBeNull();
    expect(document.querySelector('[data-entry-row="1"]')?.textContent).toContain("🔑");
  });
});

describe("each opening of the window", () => {
  const box = () => document.querySelector<HTMLInputElement>('[data-field="search"]')!;
  it.each([
    ["hidden by the page (Escape)", async () => key("Escape")],
    ["hidden by the program (the shortcut), which took its focus first", async () => {
      vi.useFakeTimers({ shouldAdvanceTime: true });
      try {
        await act(async () => void window.dispatchEvent(new Event("blur")));
        await act(async () => void vi.advanceTimersByTime(200));
      } finally {
        vi.useRealTimers();
      }
    }],
  ])("starts with an empty, focused box after the window was %s", async (_name, hideIt) => {
    answers.hide_window = null;
    await shown([entry(1, "Correo Ana"), entry(2, "Visa", "card")]);
    fireEvent.change(box(), { target: { value: "correo ana" } });
    await hideIt();
    box().blur();
    await act(async () => void window.dispatchEvent(new Event("focus")));
    expect(box().value).toBe("");
    expect(document.activeElement).toBe(box());
    await waitFor(() => expect(titles()).toEqual(["Correo Ana", "Visa"]), SETTLES);
  });
});
