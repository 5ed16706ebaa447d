import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, expect, it, vi } from "vitest";
import { initI18n } from "../shortcuts";
import { ErrorBoundary } from "./ErrorBoundary";

beforeAll(() => {
  localStorage.setItem("tolvarium_lang", "es");
  initI18n();
});
afterEach(cleanup);

it("shows a drawing failure with its message, and the retry draws the contents again", () => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  let broken = true;
  function Flaky() {
    if (broken) throw new Error("no se pudo cargar\nel módulo");
    return <p>contenido</p>;
  }
  render(
    <ErrorBoundary>
      <Flaky />
    </ErrorBoundary>,
  );
  expect(screen.getByText("Algo salió mal")).toBeTruthy();
  expect(screen.getByText(/no se pudo cargar/).textContent).toBe("no se pudo cargar\nel módulo");
  broken = false;
  fireEvent.click(screen.getByRole("button", { name: "Reintentar" }));
  expect(screen.getByText("contenido")).toBeTruthy();
});
