import { act, fireEvent, render, screen } from "@testing-library/react";
import { Suspense } from "react";
import { beforeAll, describe, expect, it, vi } from "vitest";
import { initI18n } from "../i18n";
import { ErrorBoundary } from "./ErrorBoundary";
import { reloadableLazy } from "./reloadableLazy";

function Shown({ word }: { word: string }) {
  return <p>{word}</p>;
}

describe("a component loaded on first drawing", () => {
  beforeAll(() => {
    initI18n("es");
  });

  it("loads again when the boundary's retry draws it after a failed load", async () => {
    const load = vi
      .fn<() => Promise<{ default: typeof Shown }>>()
      .mockRejectedValueOnce(new Error("Failed to fetch dynamically imported module"))
      .mockResolvedValue({ default: Shown });
    const Lazy = reloadableLazy(load);
    vi.spyOn(console, "error").mockImplementation(() => {});
    render(
      <ErrorBoundary>
        <Suspense fallback={null}>
          <Lazy word="cargado" />
        </Suspense>
      </ErrorBoundary>,
    );
    expect(await screen.findByText("Failed to fetch dynamically imported module")).toBeTruthy();
    expect(load).toHaveBeenCalledTimes(1); // nothing is tried again before the user asks
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Reintentar" })));
    expect(await screen.findByText("cargado")).toBeTruthy();
    expect(load).toHaveBeenCalledTimes(2);
  });

  it("loads once while the load succeeds, however often it is drawn", async () => {
    const load = vi.fn(async () => ({ default: Shown }));
    const Lazy = reloadableLazy(load);
    const { rerender } = render(<Suspense fallback={null}><Lazy word="uno" /></Suspense>);
    expect(await screen.findByText("uno")).toBeTruthy();
    rerender(<Suspense fallback={null}><Lazy word="dos" /></Suspense>);
    expect(await screen.findByText("dos")).toBeTruthy();
    expect(load).toHaveBeenCalledTimes(1);
  });
});
