// An entry's icon in a list row. The icon is asked for only once the row has been drawn: a new
// list or a search's narrowed rows reach the screen without first starting one request per row,
// and the icons follow a frame later.

import { useEffect, useState } from "react";

let waiting: Array<() => void> = [];

/** Runs `run` as the frame after the next one begins, together with every other row's, so that
 *  their state changes make one render. Waiting for that second frame keeps the icons' render
 *  and their requests out of the tasks that finish showing the first one. Answers the function
 *  that cancels it. */
function afterNextFrame(run: () => void): () => void {
  waiting.push(run);
  if (waiting.length === 1) {
    requestAnimationFrame(() =>
      requestAnimationFrame(() => {
        const due = waiting;
        waiting = [];
        for (const f of due) f();
      }),
    );
  }
  return () => {
    waiting = waiting.filter((f) => f !== run);
  };
}

/** `src` once the row is on screen; nothing while it waits or after the address failed to load. */
export function EntryIcon({ src, className }: { src: string; className: string }) {
  const [shown, setShown] = useState<string | null>(null);
  const [failed, setFailed] = useState<string | null>(null);
  useEffect(() => afterNextFrame(() => setShown(src)), [src]);
  if (shown !== src || failed === src) return null;
  return <img src={src} alt="" loading="lazy" className={className} onError={() => setFailed(src)} />;
}
