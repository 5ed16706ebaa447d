// The page's open modal dialogs, in the order they were opened (the entry dialog, the panels, the
// tour, the recovered password, the update prompt). Only the one opened last holds the keyboard:
// its focus trap (components/dialogFocus.ts) and any window-wide key handler of a dialog below it
// stand aside while it is open, whatever order their handlers were added in. Whoever must wait
// for the page to be free of dialogs (the update prompt) watches the count.

const open: HTMLElement[] = [];
const watchers = new Set<() => void>();
const changed = () => watchers.forEach((watcher) => watcher());

export function dialogOpened(element: HTMLElement): void {
  open.push(element);
  changed();
}

export function dialogClosed(element: HTMLElement): void {
  const at = open.indexOf(element);
  if (at >= 0) open.splice(at, 1);
  changed();
}

/** The dialog opened last, or none. */
export const topDialog = (): HTMLElement | undefined => open[open.length - 1];

export const openDialogCount = (): number => open.length;

/** Calls `watcher` after every opening and closing; answers the way to stop. */
export function watchDialogs(watcher: () => void): () => void {
  watchers.add(watcher);
  return () => watchers.delete(watcher);
}

/** True while no dialog is open, or `node` lies inside the one opened last. */
export function keysBelongTo(node: Node | null): boolean {
  const top = topDialog();
  return top === undefined || (node !== null && top.contains(node));
}
