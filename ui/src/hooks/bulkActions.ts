// Bulk entry changes run one native change per ticked entry, one after the other,
// each waiting for its command; a failed change does not stop the others, and the caller reloads
// the lists once afterwards instead of once per entry.

export type BulkFailure = { id: number; error: string };

/** Runs `change` for every id in turn; answers the ids whose change failed, with the failure's
 *  own text, in the order they were tried. */
export async function changeEach(ids: readonly number[], change: (id: number) => Promise<unknown>): Promise<BulkFailure[]> {
  const failed: BulkFailure[] = [];
  for (const id of ids) {
    try {
      await change(id);
    } catch (thrown) {
      failed.push({ id, error: String(thrown) });
    }
  }
  return failed;
}
