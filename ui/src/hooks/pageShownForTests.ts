// Tests' control of the page's visibility: jsdom's document is always "visible".

let state: DocumentVisibilityState = "visible";
let installed = false;

/** Shows or hides the page as a window shown or hidden does, announcing the change. */
export function setPageShown(shown: boolean): void {
  if (!installed) {
    Object.defineProperty(document, "visibilityState", { configurable: true, get: () => state });
    Object.defineProperty(document, "hidden", { configurable: true, get: () => state === "hidden" });
    installed = true;
  }
  const next = shown ? "visible" : "hidden";
  if (next === state) return;
  state = next;
  document.dispatchEvent(new Event("visibilitychange"));
}
