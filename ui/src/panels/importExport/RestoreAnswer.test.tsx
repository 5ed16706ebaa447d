import { cleanup, fireEvent, render, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { changeLanguage, initI18n } from "../../shortcuts";
import ImportExportPanel from "./index";

afterEach(cleanup);

// The restore answers how many entries the vault already held; the answer names them beside the
// ones added, in either language.
describe("the restore's answer", () => {
  const cases: { language: "es" | "en"; counts: { added: number; left_out: number; already_present: number }; shown?: string; absent?: string }[] = [
    { language: "es", counts: { added: 12, left_out: 0, already_present: 12 }, shown: "12 ya estaban en el vault" },
    { language: "en", counts: { added: 2, left_out: 0, already_present: 1 }, shown: "1 was already in the vault" },
    { language: "es", counts: { added: 3, left_out: 0, already_present: 0 }, absent: "ya estaba" },
  ];
  for (const c of cases) {
    it(`${c.language}: ${JSON.stringify(c.counts)}`, async () => {
      initI18n();
      await changeLanguage(c.language);
      const entries = {
        importEntries: async () => 0,
        importFile: async () => 0,
        restoreBackup: async () => c.counts,
      };
      const { container } = render(<ImportExportPanel onClose={() => {}} entries={entries} teamCategories={[]} />);
      fireEvent.click(container.querySelector('[data-tab="backup"]')!);
      fireEvent.change(container.querySelector('input[name="restore_password"]')!, { target: { value: "clave" } });
      const file = { name: "b.tdb", text: async () => "TVBK.1.x.y" };
      fireEvent.change(container.querySelector('[data-picker="restore"]')!, { target: { files: [file] } });
      await waitFor(() => expect(container.querySelector("[data-result-added]")).not.toBeNull());
      const answer = container.querySelector("[data-result-added]")!.textContent ?? "";
      if (c.shown) expect(answer).toContain(c.shown);
      if (c.absent) expect(answer).not.toContain(c.absent);
    });
  }
});
