// The frame every panel of the main window is drawn in: a modal over a darkened, blurred
// backdrop holding a card with a header (icon, title, optional count chip, ✕), optional tabs,
// a body that scrolls inside the card, and an optional footer. The panel decides what goes in;
// the frame owns only the look, the ways out (✕, and a click on the backdrop when asked) and
// the keyboard, which stays inside the frame while it is open (dialogFocus.ts).
// Escape is the main window's business, not the frame's.

import { useId, useRef, type CSSProperties, type MouseEvent, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { useDialogFocus } from "./dialogFocus";

export type PanelFrameProps = {
  /** The panel's translation key group ("trash", "health", ...); set as `data-panel`. */
  name: string;
  /** The title text. */
  title: ReactNode;
  /** Drawn before the title ("🗑"). */
  icon?: ReactNode;
  /** A chip after the title, shown while the number is above 0. */
  count?: number;
  /** Drawn under the header, outside the scrolling body. */
  tabs?: ReactNode;
  /** Drawn under the body, outside the scrolling body. */
  footer?: ReactNode;
  /** Called by ✕; without it there is no ✕. */
  onClose?: () => void;
  /** A click on the backdrop outside the card also calls `onClose`. */
  closeOnBackdrop?: boolean;
  /** CSS width of the card ("480px", "20rem"); never wider than the window. */
  width: string;
  /** CSS maximum height of the card as a share of the window ("75vh"); the body scrolls. */
  maxHeight?: string;
  children: ReactNode;
};

export function PanelFrame(props: PanelFrameProps) {
  const { t } = useTranslation();
  const titleId = useId();
  const card = useRef<HTMLElement>(null);
  useDialogFocus(card);
  const { onClose, closeOnBackdrop } = props;
  const cardStyle: CSSProperties = { width: props.width, maxWidth: "calc(100vw - 2rem)", maxHeight: props.maxHeight ?? "85vh" };

  const onBackdrop = (event: MouseEvent<HTMLDivElement>) => {
    if (closeOnBackdrop && event.target === event.currentTarget) onClose?.();
  };

  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-black/50 backdrop-blur-[8px]" onClick={onBackdrop}>
      <section
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        data-panel={props.name}
        ref={card}
        tabIndex={-1}
        className="flex flex-col overflow-hidden rounded-xl border border-surface0 bg-mantle text-text shadow-2xl outline-none"
        style={cardStyle}
      >
        <header className="flex shrink-0 items-center gap-2 border-b border-surface0 px-4 py-3">
          {props.icon !== undefined && <span aria-hidden="true">{props.icon}</span>}
          <h2 id={titleId} className="text-sm font-semibold">
            {props.title}
          </h2>
          {props.count !== undefined && props.count > 0 && (
            <span className="rounded-full bg-surface0 px-2 text-[10px] text-subtext1" data-testid="panel-count">
              {props.count}
            </span>
          )}
          <span className="flex-1" />
          {onClose && (
            <button
              type="button"
              className="rounded-md px-1.5 text-overlay0 transition-colors hover:text-text"
              aria-label={t("common.close")}
              title={t("common.close")}
              onClick={onClose}
            >
              ✕
            </button>
          )}
        </header>
        {props.tabs !== undefined && <div className="shrink-0 border-b border-surface0 px-4">{props.tabs}</div>}
        <div className="min-h-0 flex-1 overflow-y-auto p-4">{props.children}</div>
        {props.footer !== undefined && <footer className="shrink-0 border-t border-surface0 px-4 py-3">{props.footer}</footer>}
      </section>
    </div>
  );
}
