// The grid of entry cards. Cards have no fixed height, so instead of drawing only those in view
// the grid draws a first batch and the next one whenever its end scrolls into sight: every entry
// can be reached, and a vault of many thousand entries does not draw them all at once.

import { useEffect, useRef, useState, type ReactNode } from "react";

const BATCH = 120;

export function GrowingGrid<T>(props: { items: readonly T[]; render: (item: T) => ReactNode }) {
  const [shown, setShown] = useState(BATCH);
  const end = useRef<HTMLDivElement>(null);
  const more = shown < props.items.length;

  useEffect(() => {
    const el = end.current;
    if (!el || !more || typeof IntersectionObserver === "undefined") return;
    const observer = new IntersectionObserver((seen) => seen.some((s) => s.isIntersecting) && setShown((n) => n + BATCH));
    observer.observe(el);
    return () => observer.disconnect();
  }, [more, shown]);

  return (
    <div className="flex-1 overflow-y-auto p-4">
      <div className="grid auto-rows-min grid-cols-1 gap-3 sm:grid-cols-2 xl:grid-cols-3">{props.items.slice(0, shown).map(props.render)}</div>
      {more && <div ref={end} className="h-8" data-grid-end />}
    </div>
  );
}
