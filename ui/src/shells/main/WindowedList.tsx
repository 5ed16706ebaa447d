// A scrolling column of fixed-height rows that draws only the rows in view (and a few around),
// so a vault of many thousand entries stays quick to draw and to filter.

import { Fragment, useEffect, useRef, useState, type CSSProperties, type ReactNode } from "react";

const OVERSCAN_ROWS = 8;
/** The height drawn for until the box has been measured: the box is never taller than the
 *  window, whose height is known without laying the page out. */
const guessedHeight = () => window.innerHeight || 800;

export function WindowedList<T>(props: {
  items: readonly T[];
  rowHeight: number;
  /** Draws one row; its outermost element takes `style`, which places it in the column (a row
   *  is one element less than with a box of the list's own around each). */
  render: (item: T, index: number, style: CSSProperties) => ReactNode;
  /** Index that must be brought into view (the keyboard cursor); -1 for none. */
  focusIndex: number;
  className?: string;
}) {
  const box = useRef<HTMLDivElement>(null);
  const [scrollTop, setScrollTop] = useState(0);
  // Null until the box has been measured: until then only the rows that can be in view are
  // drawn, and the rows kept ready for scrolling follow with the measured height, after the
  // frame that first shows the list.
  const [height, setHeight] = useState<number | null>(null);
  const { rowHeight, focusIndex } = props;

  useEffect(() => {
    const el = box.current;
    if (!el) return;
    const measure = () => setHeight(el.clientHeight || guessedHeight());
    if (typeof ResizeObserver === "undefined") return measure();
    // The observer reports the first height too, once the page is laid out anyway: reading it
    // here would lay the page out ahead of its first frame, and draw the rows twice before it.
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  useEffect(() => {
    const el = box.current;
    if (!el || focusIndex < 0) return;
    const top = focusIndex * rowHeight;
    if (top < el.scrollTop) el.scrollTop = top;
    else if (top + rowHeight > el.scrollTop + el.clientHeight) el.scrollTop = top + rowHeight - el.clientHeight;
  }, [focusIndex, rowHeight]);

  const overscan = height === null ? 0 : OVERSCAN_ROWS;
  const first = Math.max(0, Math.floor(scrollTop / rowHeight) - overscan);
  const last = Math.min(props.items.length, Math.ceil((scrollTop + (height ?? guessedHeight())) / rowHeight) + overscan);
  return (
    <div ref={box} className={`overflow-y-auto ${props.className ?? ""}`} onScroll={(e) => setScrollTop(e.currentTarget.scrollTop)}>
      <div style={{ height: props.items.length * rowHeight, position: "relative" }}>
        {props.items.slice(first, last).map((item, i) => (
          <Fragment key={first + i}>
            {props.render(item, first + i, { position: "absolute", top: (first + i) * rowHeight, left: 0, right: 0, height: rowHeight })}
          </Fragment>
        ))}
      </div>
    </div>
  );
}
