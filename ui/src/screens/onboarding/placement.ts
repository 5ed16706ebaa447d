// Where a tour card goes: beside its anchor's highlight, or centred when the step has none.

export const TOUR_PADDING = 8;
export const TOUR_GAP = 14;
export const TOUR_CARD_WIDTH = 320;
export const TOUR_CARD_HEIGHT = 200;
const EDGE = 8;

export type Placement = "right" | "bottom" | "left" | "top" | "auto";
export type Rect = { top: number; left: number; width: number; height: number };
export type CardSpot = { top: number; left: number; placement: Exclude<Placement, "auto"> | "center" };

export const clamp = (value: number, low: number, high: number) => Math.max(low, Math.min(high, value));

export const centredCard = (win: { width: number; height: number }): CardSpot => ({
  top: Math.max(0, (win.height - TOUR_CARD_HEIGHT) / 2),
  left: Math.max(0, (win.width - TOUR_CARD_WIDTH) / 2),
  placement: "center",
});

/** The anchor's rectangle grown by the padding on every side. */
export const highlightOf = (anchor: Rect): Rect => ({
  top: anchor.top - TOUR_PADDING, left: anchor.left - TOUR_PADDING,
  width: anchor.width + 2 * TOUR_PADDING, height: anchor.height + 2 * TOUR_PADDING,
});

export function placeCard(h: Rect, wanted: Placement, win: { width: number; height: number }): CardSpot {
  const bottom = h.top + h.height;
  const right = h.left + h.width;
  const placement = wanted !== "auto" ? wanted
    : win.height - bottom > 200 ? "bottom" : h.top > 200 ? "top" : win.width - right > 340 ? "right" : "left";
  const across = clamp(h.left + h.width / 2 - TOUR_CARD_WIDTH / 2, EDGE, win.width - TOUR_CARD_WIDTH - EDGE);
  const down = clamp(h.top + h.height / 2 - TOUR_CARD_HEIGHT / 2, EDGE, win.height - TOUR_CARD_HEIGHT - EDGE);
  switch (placement) {
    case "bottom": return { top: bottom + TOUR_GAP, left: across, placement };
    case "top": return { top: h.top - TOUR_GAP - TOUR_CARD_HEIGHT, left: across, placement };
    case "right": return { top: down, left: right + TOUR_GAP, placement };
    case "left": return { top: down, left: h.left - TOUR_GAP - TOUR_CARD_WIDTH, placement };
  }
}
