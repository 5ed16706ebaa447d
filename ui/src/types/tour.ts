// The steps of the onboarding tour, which the main window hands it.

/** One card of the tour. */
export type TourStep = {
  /** CSS selector of the control the card explains; absent for a centred card. */
  selector?: string;
  /** Translation key of the card's title. */
  titleKey: string;
  /** Translation key of the card's text. */
  bodyKey: string;
  /** Side of the control the card goes to; absent = "auto" (where there is room). */
  placement?: "right" | "bottom" | "left" | "top" | "auto";
};
