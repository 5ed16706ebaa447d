import { act, cleanup, fireEvent, render, renderHook, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { connectFakeNative, type Answer, type FakeNative } from "../../contract/fakeNative";
import { laterHolds, useUpdatePrompt, UPDATE_CHECK_DELAY_MS, UPDATE_LATER_HOLD_MS, UPDATE_LATER_KEY, UPDATE_QUIET_MS } from "../../hooks/useUpdatePrompt";
import { dialogClosed, dialogOpened } from "../../openDialogs";
import { checkForUpdate, type Update } from "../../platform";
import OnboardingTour from "../../screens/onboarding";
import { TOUR_STEPS } from "../../shells/main/tourSteps";
import { initI18n } from "../../shortcuts";
import { UpdateDialog } from "./UpdateDialog";

let answers: Record<string, Answer>;
let fake: FakeNative;
// The download's call, settled by the test; its channel id.
let finishDownload: (outcome: { error?: string }) => void;
let channel: number;

const OFFER = { rid: 1, currentVersion: "1.0.6", version: "1.0.7", body: "Mejoras.\nMás rápido." };

beforeEach(() => {
  localStorage.removeItem(UPDATE_LATER_KEY);
  localStorage.setItem("tolvarium_lang", "es");
  initI18n();
  answers = {
    "plugin:updater|check": OFFER,
    "plugin:updater|download_and_install": (args: Record<string, unknown>) => {
      channel = args.onEvent as number;
      return new Promise((resolve, reject) => {
        finishDownload = ({ error }) => (error === undefined ? resolve(null) : reject(error));
      });
    },
    is_msix_package: false,
  };
  fake = connectFakeNative(answers);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const send = (message: unknown) => act(async () => fake.inbox.deliverChannel({ channel, message }));
const percent = () => document.querySelector("[data-update-percent]")?.textContent;

async function dialog(offer: Partial<typeof OFFER> = {}, onDismiss = () => {}) {
  answers["plugin:updater|check"] = { ...OFFER, ...offer };
  const update = (await checkForUpdate()) as Update;
  render(<UpdateDialog update={update} onDismiss={onDismiss} />);
}

describe("the download", () => {
  it("shows 5 %, 15 % and 50 % after 10, 20 and 70 bytes of 200, then offers the restart", async () => {
    await dialog();
    fireEvent.click(screen.getByText("Actualizar ahora"));
    expect(screen.getByText("Descargando…").closest("button")?.disabled).toBe(true);
    expect(screen.queryByText("Más tarde")).toBeNull();
    await send({ event: "Started", data: { contentLength: 200 } });
    const seen = [];
    for (const chunkLength of [10, 20, 70]) {
      await send({ event: "Progress", data: { chunkLength } });
      seen.push(percent());
    }
    expect(seen).toEqual(["5%", "15%", "50%"]);
    await send({ event: "Finished" });
    await act(async () => finishDownload({}));
    expect(screen.getByText("Actualización descargada. Reinicia para aplicarla.")).toBeTruthy();
    fireEvent.click(screen.getByText("Reiniciar ahora"));
    await act(async () => {});
    expect(fake.calls).toContain("plugin:process|restart");
  });

  it("is ready once the install answers, also when the last progress message never came", async () => {
    await dialog();
    fireEvent.click(screen.getByText("Actualizar ahora"));
    await send({ event: "Started", data: { contentLength: 200 } });
    await send({ event: "Progress", data: { chunkLength: 50 } });
    await act(async () => finishDownload({}));
    expect(screen.getByText("Actualización descargada. Reinicia para aplicarla.")).toBeTruthy();
    expect(screen.getByText("Reiniciar ahora")).toBeTruthy();
  });

  it("without a total the percentage stays 0 until the end", async () => {
    await dialog();
    fireEvent.click(screen.getByText("Actualizar ahora"));
    await send({ event: "Started", data: { contentLength: null } });
    await send({ event: "Progress", data: { chunkLength: 500 } });
    expect(percent()).toBe("0%");
  });

  it.each([
    ["the updater's text", "La firma del paquete no es válida", "La firma del paquete no es válida"],
    ["the generic text when the failure has none", "", "Error al descargar la actualización."],
  ])("a failure shows %s and a new attempt starts from 0 %%", async (_, error, shown) => {
    await dialog();
    fireEvent.click(screen.getByText("Actualizar ahora"));
    await send({ event: "Started", data: { contentLength: 200 } });
    await send({ event: "Progress", data: { chunkLength: 100 } });
    await act(async () => finishDownload({ error }));
    expect(document.querySelector("[data-update-error]")?.textContent).toBe(shown);
    expect(screen.getByText("Más tarde")).toBeTruthy();
    fireEvent.click(screen.getByText("Actualizar ahora"));
    expect(percent()).toBe("0%");
    expect(document.querySelector("[data-update-error]")).toBeNull();
  });
});

it.each([
  ["with notes", "Mejoras.\nMás rápido.", true],
  ["without notes", "", false],
])("the dialog %s shows the version and a notes box only when there are notes", async (_, body, hasNotes) => {
  await dialog({ body });
  expect(document.querySelector("[data-update-version]")?.textContent).toBe("1.0.7");
  expect(document.querySelector("[data-update-notes]") !== null).toBe(hasNotes);
});

describe("the check", () => {
  async function afterDelay() {
    vi.useFakeTimers();
    const hook = renderHook(() => useUpdatePrompt(true));
    await act(async () => vi.advanceTimersByTimeAsync(UPDATE_CHECK_DELAY_MS - 100));
    const early = fake.calls.includes("plugin:updater|check");
    await act(async () => vi.advanceTimersByTimeAsync(200));
    // The vault opened with the page: the prompt also waits a quiet time from then.
    await act(async () => vi.advanceTimersByTimeAsync(UPDATE_QUIET_MS));
    return { hook, early };
  }

  it("asks once, after the delay, and later hides the prompt for the run", async () => {
    const { hook, early } = await afterDelay();
    expect(early).toBe(false);
    expect(hook.result.current.update?.version).toBe("1.0.7");
    act(() => hook.result.current.dismiss());
    expect(hook.result.current.update).toBeNull();
    await act(async () => vi.advanceTimersByTimeAsync(10 * UPDATE_CHECK_DELAY_MS));
    expect(fake.calls.filter((c) => c === "plugin:updater|check")).toHaveLength(1);
  });

  it("remembers \"later\" for the version offered, and offers a newer one at the next start", async () => {
    localStorage.removeItem(UPDATE_LATER_KEY);
    const first = await afterDelay();
    act(() => first.hook.result.current.dismiss());
    first.hook.unmount();
    const again = await afterDelay();
    expect(again.hook.result.current.update).toBeNull();
    again.hook.unmount();
    answers["plugin:updater|check"] = { ...OFFER, version: "1.0.8" };
    const newer = await afterDelay();
    expect(newer.hook.result.current.update?.version).toBe("1.0.8");
    localStorage.removeItem(UPDATE_LATER_KEY);
  });

  it("waits for the open vault and for a quiet keyboard, and leaves when the vault closes", async () => {
    vi.useFakeTimers();
    const hook = renderHook(({ open }) => useUpdatePrompt(open), { initialProps: { open: false } });
    await act(async () => vi.advanceTimersByTimeAsync(UPDATE_CHECK_DELAY_MS + UPDATE_QUIET_MS));
    expect(hook.result.current.update).toBeNull();
    // The master password typed, then the vault opens.
    fireEvent.keyDown(window, { key: "Enter" });
    hook.rerender({ open: true });
    for (let i = 0; i < 5; i++) {
      fireEvent.keyDown(window, { key: "a" });
      await act(async () => vi.advanceTimersByTimeAsync(UPDATE_QUIET_MS - 500));
      expect(hook.result.current.update).toBeNull();
    }
    await act(async () => vi.advanceTimersByTimeAsync(600));
    expect(hook.result.current.update?.version).toBe("1.0.7");
    hook.rerender({ open: false });
    expect(hook.result.current.update).toBeNull();
  });

  it("the answer \"later\" is kept for a day", () => {
    const at = 1_000_000;
    const stored = JSON.stringify({ version: "1.0.7", at });
    expect(laterHolds(stored, "1.0.7", at + UPDATE_LATER_HOLD_MS - 1)).toBe(true);
    expect(laterHolds(stored, "1.0.7", at + UPDATE_LATER_HOLD_MS)).toBe(false);
    expect(laterHolds(stored, "1.0.8", at + 1)).toBe(false);
    expect(laterHolds("1.0.7", "1.0.7", at)).toBe(false);
    expect(laterHolds(null, "1.0.7", at)).toBe(false);
  });

  it.each([
    ["a packaged install never asks the updater", true, false],
    ["a failing packaged-install query lets the check go ahead", () => Promise.reject("no"), true],
  ])("%s", async (_, packaged, checks) => {
    answers.is_msix_package = packaged;
    await afterDelay();
    expect(fake.calls.includes("plugin:updater|check")).toBe(checks);
  });

  it("a failing check shows nothing", async () => {
    answers["plugin:updater|check"] = () => Promise.reject("No se pudo consultar si hay actualizaciones");
    const { hook } = await afterDelay();
    expect(hook.result.current.update).toBeNull();
  });
});

describe("the prompt's keys", () => {
  it("are its own over the tour: the tour does not move on or close, and Escape is \"later\"", async () => {
    const dismissed = vi.fn();
    const closedTour = vi.fn();
    answers["plugin:updater|check"] = OFFER;
    const update = (await checkForUpdate()) as Update;
    // The tour first, as on a first start: its key handler was added before the prompt's.
    const { rerender } = render(<OnboardingTour steps={TOUR_STEPS} onClose={closedTour} />);
    rerender(
      <>
        <OnboardingTour steps={TOUR_STEPS} onClose={closedTour} />
        <UpdateDialog update={update} onDismiss={dismissed} />
      </>,
    );
    const step = () => document.querySelector("[data-tour-layer]")?.getAttribute("data-step");
    for (const key of ["Enter", "ArrowRight", "ArrowLeft"]) fireEvent.keyDown(window, { key });
    expect(step()).toBe("0");
    fireEvent.keyDown(window, { key: "Escape" });
    expect(dismissed).toHaveBeenCalledTimes(1);
    expect(closedTour).not.toHaveBeenCalled();
  });

  it("keep everything beneath from seeing them, and Escape does nothing while downloading", async () => {
    const dismissed = vi.fn();
    const beneath = vi.fn();
    window.addEventListener("keydown", beneath);
    try {
      await dialog({}, dismissed);
      for (const key of ["ArrowDown", "Delete", "n"]) fireEvent.keyDown(window, { key, ctrlKey: key === "n" });
      fireEvent.click(screen.getByText("Actualizar ahora"));
      fireEvent.keyDown(window, { key: "Escape" });
      expect(dismissed).not.toHaveBeenCalled();
      expect(beneath).not.toHaveBeenCalled();
    } finally {
      window.removeEventListener("keydown", beneath);
    }
  });
});

describe("when the prompt comes", () => {
  it("waits a quiet time after the vault opened, however long the person was idle before", async () => {
    vi.useFakeTimers();
    const hook = renderHook(({ open }) => useUpdatePrompt(open), { initialProps: { open: false } });
    await act(async () => vi.advanceTimersByTimeAsync(UPDATE_CHECK_DELAY_MS + 3 * UPDATE_QUIET_MS));
    hook.rerender({ open: true });
    await act(async () => vi.advanceTimersByTimeAsync(UPDATE_QUIET_MS - 500));
    expect(hook.result.current.update).toBeNull();
    await act(async () => vi.advanceTimersByTimeAsync(600));
    expect(hook.result.current.update?.version).toBe("1.0.7");
  });

  it("waits while any dialog is open, and comes once the last closed and the keys rested", async () => {
    vi.useFakeTimers();
    const entryDialog = document.createElement("div");
    const panel = document.createElement("div");
    dialogOpened(entryDialog);
    dialogOpened(panel);
    const hook = renderHook(() => useUpdatePrompt(true));
    try {
      await act(async () => vi.advanceTimersByTimeAsync(UPDATE_CHECK_DELAY_MS + 3 * UPDATE_QUIET_MS));
      expect(hook.result.current.update).toBeNull();
      act(() => dialogClosed(panel));
      await act(async () => vi.advanceTimersByTimeAsync(2 * UPDATE_QUIET_MS));
      expect(hook.result.current.update).toBeNull();
      fireEvent.pointerDown(window);
      act(() => dialogClosed(entryDialog));
      await act(async () => vi.advanceTimersByTimeAsync(UPDATE_QUIET_MS - 500));
      expect(hook.result.current.update).toBeNull();
      await act(async () => vi.advanceTimersByTimeAsync(600));
      expect(hook.result.current.update?.version).toBe("1.0.7");
      // Once shown it stays, also when a dialog opens meanwhile.
      act(() => dialogOpened(panel));
      expect(hook.result.current.update?.version).toBe("1.0.7");
    } finally {
      dialogClosed(panel);
      dialogClosed(entryDialog);
    }
  });
});
