// A menu at the pointer, drawn into the document body: at least 180 px wide, opened to the left
// when it would pass the window's right edge and upwards when it would pass the bottom (32 px a
// row, separators included). A press outside, Escape or any scroll closes it; choosing an item
// closes the menu, then runs the item.

import { useEffect, useRef } from "react";
import { createPortal } from "react-dom";

export type ContextMenuItem =
  | "separator"
  | { icon: string; label: string; onClick: () => void; danger?: boolean; disabled?: boolean };

const ROW_PX = 32;
const WIDTH_PX = 200;

export function ContextMenu(props: { x: number; y: number; items: ContextMenuItem[]; onClose: () => void }) {
  const menu = useRef<HTMLDivElement>(null);
  const { onClose } = props;

  useEffect(() => {
    const onPress = (event: MouseEvent) => {
      if (!menu.current?.contains(event.target as Node)) onClose();
    };
    const onKey = (event: KeyboardEvent) => event.key === "Escape" && onClose();
    document.addEventListener("mousedown", onPress);
    document.addEventListener("keydown", onKey);
    window.addEventListener("scroll", onClose, true);
    return () => {
      document.removeEventListener("mousedown", onPress);
      document.removeEventListener("keydown", onKey);
      window.removeEventListener("scroll", onClose, true);
    };
  }, [onClose]);

  const left = props.x + WIDTH_PX > window.innerWidth ? props.x - WIDTH_PX : props.x;
  const height = ROW_PX * props.items.length;
  const top = props.y + height > window.innerHeight ? props.y - height : props.y;

  return createPortal(
    <div ref={menu} role="menu" data-context-menu onContextMenu={(e) => e.preventDefault()} style={{ left, top }}
      className="fixed z-50 min-w-[180px] rounded-lg border border-surface0 bg-mantle py-1 text-xs shadow-2xl">
      {props.items.map((item, i) =>
        item === "separator" ? (
          <div key={i} className="my-1 border-t border-surface0" />
        ) : (
          <button key={i} type="button" role="menuitem" disabled={item.disabled}
            className={`flex w-full items-center gap-2 px-3 py-1.5 text-left hover:bg-surface0 disabled:opacity-40 ${item.danger ? "text-red" : "text-text"}`}
            onClick={() => {
              onClose();
              item.onClick();
            }}>
            <span className="w-4 text-center">{item.icon}</span>
            {item.label}
          </button>
        ),
      )}
    </div>,
    document.body,
  );
}
