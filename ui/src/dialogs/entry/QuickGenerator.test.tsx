import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, expect, it, vi } from "vitest";
import { connectFakeNative } from "../../contract/fakeNative";
import { initI18n } from "../../shortcuts";
import { QuickGenerator } from "./QuickGenerator";

beforeAll(() => {
  localStorage.setItem("tolvarium_lang", "es");
  initI18n();
});
afterEach(cleanup);

it.each([
  ["answers", "k3#Qw9!zLm2p", ["k3#Qw9!zLm2p"]],
  ["refuses", null, []],
])("asks for the chosen length and classes; when the generator %s the field gets %j", async (_how, answer, generated) => {
  const asked: unknown[] = [];
  connectFakeNative({
    generate_password: ({ opts }: Record<string, unknown>) => (asked.push(opts), answer ?? Promise.reject("generador roto")),
  });
  const onGenerated = vi.fn();
  const { container } = render(<QuickGenerator onGenerated={onGenerated} />);
  fireEvent.change(container.querySelector('input[type="range"]')!, { target: { value: "12" } });
  fireEvent.click(screen.getByText("#@!"));
  fireEvent.click(screen.getByText("0–9"));
  fireEvent.click(screen.getByText("0–9"));
  await act(async () => void fireEvent.click(screen.getByText("Generar y usar")));
  expect(asked).toEqual([{ length: 12, upper: true, lower: true, digits: true, symbols: false }]);
  expect(onGenerated.mock.calls.map(([p]) => p)).toEqual(generated);
});
