import { act, cleanup, renderHook, waitFor } from "@testing-library/react";
import { StrictMode } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { useCommand } from "./useCommand";

afterEach(cleanup);

/** A command whose replies the test hands out one by one, in any order. */
function deferredCommand<R>() {
  const pending: Array<{ args: unknown[]; resolve: (v: R) => void; reject: (e: unknown) => void }> = [];
  const call = vi.fn((...args: unknown[]) => new Promise<R>((resolve, reject) => pending.push({ args, resolve, reject })));
  return { call, pending };
}

describe("useCommand", () => {
  it("shows loading, then the result, and hands the outcome to the caller", async () => {
    const { call, pending } = deferredCommand<number>();
    const { result } = renderHook(() => useCommand(call));
    expect(result.current).toMatchObject({ data: undefined, error: null, loading: false });

    let outcome: Promise<unknown> = Promise.resolve();
    act(() => {
      outcome = result.current.run("Work", "Trabajo");
    });
    expect(call).toHaveBeenCalledWith("Work", "Trabajo");
    expect(result.current.loading).toBe(true);
    await act(async () => pending[0].resolve(3));
    await expect(outcome).resolves.toEqual({ ok: true, value: 3 });
    expect(result.current).toMatchObject({ data: 3, error: null, loading: false });
  });

  it("turns a rejection into its text and keeps the last good result", async () => {
    const { call, pending } = deferredCommand<string[]>();
    const { result } = renderHook(() => useCommand(call));
    act(() => void result.current.run());
    await act(async () => pending[0].resolve(["General"]));

    let outcome: Promise<unknown> = Promise.resolve();
    act(() => {
      outcome = result.current.run();
    });
    expect(result.current.error).toBeNull();
    await act(async () => pending[1].reject("El vault está bloqueado"));
    await expect(outcome).resolves.toEqual({ ok: false, error: "El vault está bloqueado" });
    expect(result.current).toMatchObject({ data: ["General"], error: "El vault está bloqueado", loading: false });
  });

  it("lets the latest call win when an older reply comes back later", async () => {
    const { call, pending } = deferredCommand<string>();
    const { result } = renderHook(() => useCommand(call));
    act(() => void result.current.run("old"));
    act(() => void result.current.run("new"));
    await act(async () => pending[1].resolve("new answer"));
    await act(async () => pending[0].resolve("old answer"));
    expect(result.current).toMatchObject({ data: "new answer", loading: false });

    act(() => void result.current.run("again"));
    await act(async () => pending[2].reject("fallo"));
    expect(result.current.loading).toBe(false);
  });

  it("still hands the outcome to a caller whose view is gone, without touching it", async () => {
    const { call, pending } = deferredCommand<number>();
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const { result, unmount } = renderHook(() => useCommand(call));
    let outcome: Promise<unknown> = Promise.resolve();
    act(() => {
      outcome = result.current.run();
    });
    const before = result.current;
    unmount();
    pending[0].resolve(5);
    await expect(outcome).resolves.toEqual({ ok: true, value: 5 });
    expect(result.current).toBe(before);
    expect(error).not.toHaveBeenCalled();
    error.mockRestore();
  });

  it("runs once on mount with the given arguments, loading from the first render", async () => {
    const { call, pending } = deferredCommand<number[]>();
    const { result } = renderHook(() => useCommand(call, { runOnMount: [200] }));
    expect(result.current.loading).toBe(true);
    expect(call).toHaveBeenCalledExactlyOnceWith(200);
    await act(async () => pending[0].resolve([1, 2]));
    expect(result.current).toMatchObject({ data: [1, 2], loading: false });
  });

  it("in strict mode keeps only the answer of the call made by the mounted view", async () => {
    let answer = 0;
    const call = vi.fn(async () => ++answer);
    const { result } = renderHook(() => useCommand(call, { runOnMount: [] }), { wrapper: StrictMode });
    await waitFor(() => expect(result.current.loading).toBe(false));
    expect(result.current.data).toBe(call.mock.calls.length);
  });

  it("reset forgets result and error and ignores the call in flight", async () => {
    const { call, pending } = deferredCommand<number>();
    const { result } = renderHook(() => useCommand(call));
    act(() => void result.current.run());
    await act(async () => pending[0].reject("fallo"));
    act(() => void result.current.run());
    act(() => result.current.reset());
    await act(async () => pending[1].resolve(9));
    expect(result.current).toMatchObject({ data: undefined, error: null, loading: false });
  });

  it("calls the latest function it was given", async () => {
    const first = vi.fn(async () => "first");
    const second = vi.fn(async () => "second");
    const { result, rerender } = renderHook(({ call }) => useCommand(call), { initialProps: { call: first } });
    rerender({ call: second });
    await act(async () => void (await result.current.run()));
    expect(first).not.toHaveBeenCalled();
    expect(result.current.data).toBe("second");
  });
});
