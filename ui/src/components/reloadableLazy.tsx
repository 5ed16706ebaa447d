// A component whose code is loaded the first time it is drawn, like React's `lazy`, except that a
// load that failed is tried again once the user asks for it (the error boundary's "Reintentar",
// which calls `retryFailedLoads`): `lazy` keeps the failure for good, so that retry would draw
// the same failure however often it is pressed (a module that could not be fetched while the
// network or the web view hiccupped). Nothing is tried again on its own: a drawing that follows
// the failure without a retry shows the failure, so an unreachable module is never asked for in
// a loop.

import { lazy, type ComponentProps, type ComponentType, type JSX } from "react";

let retries = 0;

/** The user asked to draw again what failed: every load that failed since is tried anew. */
export function retryFailedLoads(): void {
  retries++;
}

// eslint-disable-next-line @typescript-eslint/no-explicit-any
export function reloadableLazy<C extends ComponentType<any>>(load: () => Promise<{ default: C }>): (props: ComponentProps<C>) => JSX.Element {
  let failedAtRetry: number | null = null;
  const attempt = () =>
    lazy(() =>
      load().catch((failure: unknown) => {
        failedAtRetry = retries;
        throw failure;
      }),
    );
  let current = attempt();
  return function Reloadable(props: ComponentProps<C>) {
    if (failedAtRetry !== null && failedAtRetry !== retries) {
      failedAtRetry = null;
      current = attempt();
    }
    const Current = current;
    return <Current {...props} />;
  };
}
