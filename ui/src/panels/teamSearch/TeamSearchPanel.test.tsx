import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, expect, it } from "vitest";
import { connectFakeNative } from "../../contract/fakeNative";
import { initI18n } from "../../shortcuts";
import type { TeamCategory } from "../../types";
import TeamSearchPanel from ".";

beforeAll(() => {
  localStorage.setItem("tolvarium_lang", "es");
  initI18n();
});
afterEach(cleanup);

const category = (id: string, name: string): TeamCategory => ({ id, owner_id: "o", name, enc_key: id, created_at: "" });
const entry = { id: "e1", team_category_id: "a", created_by: "o", title: "Router", username: "", password: "", url: "", notes: "", totp_secret: "", created_at: "", updated_at: "" };

it("a category whose entries cannot be read is named, not silently left out", async () => {
  connectFakeNative({
    team_list_entries: (args: Record<string, unknown>) => (args.categoryId === "a" ? [entry] : Promise.reject("Error del servidor: x")),
  });
  render(<TeamSearchPanel categories={[category("a", "Oficina"), category("b", "Almacén")]} onClose={() => {}} onOpenCategory={() => {}} />);
  expect((await screen.findByRole("alert")).textContent).toBe("No se pudieron leer las entradas de: Almacén");
  expect(screen.getByText("Router")).toBeTruthy();
});
