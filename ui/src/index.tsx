// Entry script: as small as it can be, so the splash of the entry document is painted before the
// application's code (React, the translations, the window shells) is fetched and run; that code
// is app.tsx, loaded once the first frame is on screen. The splash's safety timeout and the
// browser's context menu, off everywhere, are set here so they hold from the first moment.

import { afterFirstPaint } from "./first-frame";
import { hideSplash } from "./splash";

const SPLASH_SAFETY_MS = 3000;

setTimeout(() => hideSplash(), SPLASH_SAFETY_MS);
document.addEventListener("contextmenu", (event) => event.preventDefault());
afterFirstPaint(() => void import("./app"));
