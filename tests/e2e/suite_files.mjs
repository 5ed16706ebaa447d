// What a browser test reads besides its arguments: the checkout, the folder its screenshots go
// to, and the page's two language files (so that a check names a text by its key, not by a copy).
import { readFileSync } from "node:fs";
import { join, resolve } from "node:path";

export const root = resolve(import.meta.dirname, "../..");
export const shotDir = process.env.SCREENSHOT_DIR ?? join(root, "build/screenshots");
const languageFile = (name) => JSON.parse(readFileSync(join(root, `ui/src/i18n/${name}.json`), "utf8"));
export const es = languageFile("es");
export const en = languageFile("en");
