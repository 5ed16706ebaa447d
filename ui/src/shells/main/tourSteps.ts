// The tour the main window shows a new vault: a welcome card, then the controls that carry a
// `data-tour` mark.

import type { TourStep } from "../../types";

export const TOUR_STEPS: readonly TourStep[] = [
  { titleKey: "onboarding.welcome.title", bodyKey: "onboarding.welcome.body" },
  { selector: '[data-tour="sidebar"]', titleKey: "onboarding.tour.sidebar.title", bodyKey: "onboarding.tour.sidebar.body", placement: "right" },
  { selector: '[data-tour="search"]', titleKey: "onboarding.tour.search.title", bodyKey: "onboarding.tour.search.body", placement: "bottom" },
  { selector: '[data-tour="new-entry"]', titleKey: "onboarding.tour.newEntry.title", bodyKey: "onboarding.tour.newEntry.body", placement: "left" },
  { selector: '[data-tour="health"]', titleKey: "onboarding.tour.health.title", bodyKey: "onboarding.tour.health.body", placement: "bottom" },
  { selector: '[data-tour="settings"]', titleKey: "onboarding.tour.settings.title", bodyKey: "onboarding.tour.settings.body", placement: "bottom" },
];
