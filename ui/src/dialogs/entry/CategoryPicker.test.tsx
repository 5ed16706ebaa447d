import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, expect, it, vi } from "vitest";
import { initI18n } from "../../shortcuts";
import { CategoryPicker } from "./CategoryPicker";

beforeAll(() => {
  localStorage.setItem("tolvarium_lang", "es");
  initI18n();
});
afterEach(cleanup);

function picker(category: string, categories: string[]) {
  const onChoose = vi.fn();
  const { container } = render(<CategoryPicker category={category} categories={categories} onChoose={onChoose} />);
  const options = () => [...container.querySelectorAll("option")].map((o) => o.value);
  return { onChoose, options, container };
}

it("offers the vault's categories and the entry's own once each, never an empty name", () => {
  const { options } = picker("Viajes", ["General", "", "Banca", "Viajes"]);
  expect(options()).toEqual(["General", "Banca", "Viajes"]);
  cleanup();
  expect(picker("Nueva", ["General"]).options()).toEqual(["General", "Nueva"]);
});

it.each([
  ["Enter", "  Viajes ", ["Viajes"]],
  ["Enter", "   ", []],
  ["✓", " Ocio", ["Ocio"]],
  ["✕", "Ocio", []],
] as const)("typing a new category and pressing %s on %j chooses %j and shows the list again", (how, typed, chosen) => {
  const { onChoose, container } = picker("General", ["General"]);
  fireEvent.click(screen.getByText("+"));
  const field = screen.getByPlaceholderText("Nueva categoría");
  fireEvent.change(field, { target: { value: typed } });
  // Enter in the field must not also submit the entry's form: its default is prevented.
  if (how === "Enter") expect(fireEvent.keyDown(field, { key: "Enter" })).toBe(false);
  else fireEvent.click(screen.getByText(how));
  expect(onChoose.mock.calls.map(([c]) => c)).toEqual(chosen);
  expect(container.querySelector('select[name="category"]')).not.toBeNull();
});
