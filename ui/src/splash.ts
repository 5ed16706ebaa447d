// The start-up splash of the entry document: faded out, then removed 220 ms later. Safe to call
// more than once; a second call finds no element or one already fading.

export const SPLASH_REMOVE_DELAY_MS = 220;

export function hideSplash(doc: Document = document): void {
  const splash = doc.getElementById("splash");
  if (!splash || splash.classList.contains("hide")) return;
  splash.classList.add("hide");
  setTimeout(() => splash.remove(), SPLASH_REMOVE_DELAY_MS);
}
