import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { initI18n } from "../shortcuts";
import { PanelFrame, type PanelFrameProps } from "./PanelFrame";

beforeAll(() => {
  initI18n("es");
});
afterEach(cleanup);

function draw(props: Partial<PanelFrameProps> = {}) {
  render(
    <PanelFrame name="trash" title="Papelera" icon="🗑" width="480px" {...props}>
      <p>contenido</p>
    </PanelFrame>,
  );
  return screen.getByRole("dialog", { name: "Papelera" });
}

describe("PanelFrame", () => {
  it("is a modal dialog named by its title, marked with the panel's key group", () => {
    const dialog = draw({ maxHeight: "75vh" });
    expect(dialog.getAttribute("aria-modal")).toBe("true");
    expect(dialog.dataset.panel).toBe("trash");
    expect(dialog.style.width).toBe("480px");
    expect(dialog.style.maxHeight).toBe("75vh");
    expect(screen.getByText("contenido")).toBeTruthy();
  });

  it.each([
    [undefined, false],
    [0, false],
    [3, true],
  ])("with count %s shows the chip: %s", (count, shown) => {
    draw({ count });
    expect(screen.queryByTestId("panel-count")?.textContent ?? null).toBe(shown ? String(count) : null);
  });

  it("closes through ✕, named in the interface language", () => {
    const onClose = vi.fn();
    draw({ onClose });
    fireEvent.click(screen.getByRole("button", { name: "Cerrar" }));
    expect(onClose).toHaveBeenCalledOnce();
  });

  it("has no ✕ without onClose", () => {
    draw();
    expect(screen.queryByRole("button")).toBeNull();
  });

  it.each([
    ["closes on a backdrop click when asked", true, 1],
    ["ignores a backdrop click otherwise", false, 0],
  ])("%s", (_name, closeOnBackdrop, times) => {
    const onClose = vi.fn();
    const dialog = draw({ onClose, closeOnBackdrop });
    fireEvent.click(screen.getByText("contenido"));
    fireEvent.click(dialog);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(dialog.parentElement!);
    expect(onClose).toHaveBeenCalledTimes(times);
  });

  it("draws tabs and footer outside the scrolling body", () => {
    draw({ tabs: <button type="button">pestaña</button>, footer: <button type="button">Vaciar</button> });
    const body = screen.getByText("contenido").parentElement!;
    expect(body.className).toContain("overflow-y-auto");
    expect(body.contains(screen.getByText("pestaña"))).toBe(false);
    expect(body.contains(screen.getByText("Vaciar"))).toBe(false);
  });
});
