// The onboarding tour over the main window: a welcome card, then one card beside each important
// control, which is cut out of a darkened layer and outlined. Closing it in any way marks it seen
// (the main window's onClose does that).

import { useCallback, useEffect, useId, useLayoutEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { keysBelongTo, useDialogFocus } from "../../components/dialogFocus";
import type { TourStep } from "../../types";
import { TOUR_CARD_WIDTH, centredCard, highlightOf, placeCard, type CardSpot, type Rect } from "./placement";

const RETRY_MS = 150;
const RETRIES = 10;

type Props = { steps: readonly TourStep[]; onClose: () => void };

export default function OnboardingTour({ steps, onClose }: Props) {
  const { t } = useTranslation();
  const [index, setIndex] = useState(0);
  const [highlight, setHighlight] = useState<Rect | null>(null);
  const [spot, setSpot] = useState<CardSpot>(() => centredCard({ width: window.innerWidth, height: window.innerHeight }));
  const step = steps[index];
  const last = index === steps.length - 1;
  const titleId = useId();
  const card = useRef<HTMLDivElement>(null);
  useDialogFocus(card);

  // True once the step's anchor was found (or it has none).
  const place = useCallback((): boolean => {
    if (!step) return true;
    const win = { width: window.innerWidth, height: window.innerHeight };
    if (!step.selector) {
      setHighlight(null);
      setSpot(centredCard(win));
      return true;
    }
    const anchor = document.querySelector(step.selector);
    if (!anchor) {
      setHighlight(null);
      return false;
    }
    const r = anchor.getBoundingClientRect();
    const h = highlightOf({ top: r.top, left: r.left, width: r.width, height: r.height });
    setHighlight(h);
    setSpot(placeCard(h, step.placement ?? "auto", win));
    return true;
  }, [step]);

  useLayoutEffect(() => {
    if (place()) return;
    let tries = 0;
    const timer = setInterval(() => {
      tries += 1;
      if (place() || tries >= RETRIES) clearInterval(timer);
    }, RETRY_MS);
    return () => clearInterval(timer);
  }, [place]);

  useEffect(() => {
    let frame = 0;
    const again = () => {
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(() => void place());
    };
    window.addEventListener("resize", again);
    window.addEventListener("scroll", again, true);
    return () => {
      cancelAnimationFrame(frame);
      window.removeEventListener("resize", again);
      window.removeEventListener("scroll", again, true);
    };
  }, [place]);

  const next = useCallback(() => (last ? onClose() : setIndex((i) => i + 1)), [last, onClose]);
  const back = useCallback(() => setIndex((i) => Math.max(0, i - 1)), []);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      // A dialog opened over the tour (the update prompt) keeps its keys.
      if (!keysBelongTo(card.current)) return;
      if (event.key === "Escape") onClose();
      else if (event.key === "ArrowRight" || event.key === "Enter") next();
      else if (event.key === "ArrowLeft") back();
      else return;
      // The tour's keys are the tour's alone: the main window's own handling must not also run.
      event.preventDefault();
      event.stopImmediatePropagation();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [next, back, onClose]);

  if (!step) return null;
  return (
    <div className="pointer-events-none fixed inset-0 z-[60]" data-tour-layer data-step={index}>
      {highlight ? (
        <div className="pointer-events-auto absolute rounded-[10px] shadow-[0_0_0_9999px_rgb(0_0_0/0.72)] ring-2 ring-mauve ring-inset" data-tour-highlight
          style={{ top: highlight.top, left: highlight.left, width: highlight.width, height: highlight.height }} />
      ) : (
        <div className="pointer-events-auto absolute inset-0 bg-black/70" data-tour-backdrop onClick={onClose} />
      )}
      <div className="pointer-events-auto absolute flex flex-col gap-3 rounded-xl border border-surface0 bg-mantle p-4 text-text shadow-2xl outline-none" data-tour-card
        role="dialog" aria-modal="true" aria-labelledby={titleId} ref={card} tabIndex={-1}
        data-placement={spot.placement} style={{ top: spot.top, left: spot.left, width: TOUR_CARD_WIDTH }}>
        <div className="flex items-start gap-2">
          <h2 id={titleId} className="flex-1 text-sm font-semibold">{t(step.titleKey)}</h2>
          <button type="button" className="text-[11px] text-overlay0 hover:text-text" data-action="skip" onClick={onClose}>{t("onboarding.skip")}</button>
        </div>
        <p className="text-xs text-subtext1">{t(step.bodyKey)}</p>
        <div className="flex items-center gap-2">
          <span className="flex flex-1 gap-1">
            {steps.map((s, i) => (
              <span key={s.titleKey} className={`h-1.5 w-1.5 rounded-full ${i === index ? "bg-mauve" : i < index ? "bg-overlay0" : "bg-surface0"}`} />
            ))}
          </span>
          {index > 0 && <button type="button" className="rounded-lg bg-surface0 px-3 py-1 text-xs hover:bg-surface1" data-action="back" onClick={back}>{t("onboarding.back")}</button>}
          <button type="button" className="rounded-lg bg-mauve px-3 py-1 text-xs font-semibold text-base hover:bg-mauve-strong" data-action="next" onClick={next}>
            {last ? t("onboarding.done") : t("onboarding.next")}
          </button>
        </div>
      </div>
    </div>
  );
}
