// The one way a view calls a native command and keeps its answer: the hook owns the loading
// flag, the error text and the result, and forgets a reply that comes back after the view is
// gone or after a newer call was made (so a slow old answer never overwrites a newer one).

import { useCallback, useEffect, useRef, useState } from "react";

/** How one call ended. `run` never rejects: a failure arrives here as the native text. */
export type CommandOutcome<R> = { ok: true; value: R } | { ok: false; error: string };

export type CommandState<A extends unknown[], R> = {
  /** The result of the latest call that succeeded; undefined until one has. A later failure
   *  keeps it, so a list stays on screen beside its error. */
  data: R | undefined;
  /** The latest call's failure as display text (`String(error)`), or null. */
  error: string | null;
  /** A call is running (from the first render when `runOnMount` is given). */
  loading: boolean;
  /** Calls the command; resolves to its outcome also after the view is gone. */
  run: (...args: A) => Promise<CommandOutcome<R>>;
  /** Forgets result and error. */
  reset: () => void;
};

type Snapshot<R> = { data: R | undefined; error: string | null; loading: boolean };

/** `call` is usually an `api` method; it may change between renders (the latest one runs).
 *  With `runOnMount`, the hook calls it once with those arguments when the view appears. */
export function useCommand<A extends unknown[], R>(
  call: (...args: A) => Promise<R>,
  options: { runOnMount?: A } = {},
): CommandState<A, R> {
  const [snapshot, setSnapshot] = useState<Snapshot<R>>({
    data: undefined,
    error: null,
    loading: options.runOnMount !== undefined,
  });
  const callRef = useRef(call);
  callRef.current = call;
  const mounted = useRef(false);
  const latestCall = useRef(0);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const run = useCallback(async (...args: A): Promise<CommandOutcome<R>> => {
    const ticket = ++latestCall.current;
    const current = () => mounted.current && ticket === latestCall.current;
    if (mounted.current) setSnapshot((s) => ({ ...s, error: null, loading: true }));
    try {
      const value = await callRef.current(...args);
      if (current()) setSnapshot({ data: value, error: null, loading: false });
      return { ok: true, value };
    } catch (thrown) {
      const error = String(thrown);
      if (current()) setSnapshot((s) => ({ ...s, error, loading: false }));
      return { ok: false, error };
    }
  }, []);

  const reset = useCallback(() => {
    latestCall.current++;
    setSnapshot({ data: undefined, error: null, loading: false });
  }, []);

  const runOnMount = useRef(options.runOnMount);
  useEffect(() => {
    if (runOnMount.current !== undefined) void run(...runOnMount.current);
  }, [run]);

  return { ...snapshot, run, reset };
}
