import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { initI18n } from "../shortcuts";
import { ShortcutRecorder } from "./ShortcutRecorder";

beforeAll(() => {
  initI18n("es");
});
afterEach(cleanup);

function setup(value = "Ctrl+F", defaultValue = "Ctrl+F") {
  const onChange = vi.fn();
  render(<ShortcutRecorder label="Buscar" value={value} defaultValue={defaultValue} onChange={onChange} />);
  return onChange;
}

const valueButton = () => screen.getByTitle(/Clic para cambiar|Esc para cancelar/);

describe("ShortcutRecorder", () => {
  it.each([
    ["Ctrl, Alt and Shift with K", { key: "k", ctrlKey: true, altKey: true, shiftKey: true }, "Ctrl+Alt+Shift+K"],
    ["F2 alone", { key: "F2" }, "F2"],
    ["Meta with the space bar", { key: " ", metaKey: true }, "Ctrl+Space"],
  ])("records %s", (_name, keyEvent, expected) => {
    const onChange = setup();
    fireEvent.click(valueButton());
    expect(valueButton().textContent).toBe("Pulsa tecla…");
    fireEvent.keyDown(window, keyEvent);
    expect(onChange).toHaveBeenCalledExactlyOnceWith(expected);
    expect(valueButton().textContent).toBe("Ctrl+F");
  });

  it("keeps waiting through a lone modifier", () => {
    const onChange = setup();
    fireEvent.click(valueButton());
    fireEvent.keyDown(window, { key: "Shift", shiftKey: true });
    expect(onChange).not.toHaveBeenCalled();
    expect(valueButton().textContent).toBe("Pulsa tecla…");
    fireEvent.keyDown(window, { key: "x", shiftKey: true });
    expect(onChange).toHaveBeenCalledExactlyOnceWith("Shift+X");
  });

  it("Escape ends recording without a change", () => {
    const onChange = setup();
    fireEvent.click(valueButton());
    fireEvent.keyDown(window, { key: "Escape" });
    expect(onChange).not.toHaveBeenCalled();
    expect(valueButton().textContent).toBe("Ctrl+F");
  });

  it("takes the press before any other handler and stops it", () => {
    const other = vi.fn();
    document.addEventListener("keydown", other);
    const onChange = setup();
    fireEvent.click(valueButton());
    const event = new KeyboardEvent("keydown", { key: "n", ctrlKey: true, bubbles: true, cancelable: true });
    act(() => {
      document.body.dispatchEvent(event);
    });
    document.removeEventListener("keydown", other);
    expect(onChange).toHaveBeenCalledExactlyOnceWith("Ctrl+N");
    expect(other).not.toHaveBeenCalled();
    expect(event.defaultPrevented).toBe(true);
  });

  it("does not listen while not recording", () => {
    const onChange = setup();
    fireEvent.keyDown(window, { key: "a", ctrlKey: true });
    expect(onChange).not.toHaveBeenCalled();
  });

  it("a second click on the value stops recording", () => {
    const onChange = setup();
    fireEvent.click(valueButton());
    fireEvent.click(valueButton());
    fireEvent.keyDown(window, { key: "a" });
    expect(onChange).not.toHaveBeenCalled();
  });

  it("offers the default back only when the value differs", () => {
    setup("Ctrl+F", "Ctrl+F");
    expect(screen.queryByTitle("Restaurar por defecto")).toBeNull();
    cleanup();
    const onChange = setup("Alt+F", "Ctrl+F");
    fireEvent.click(screen.getByTitle("Restaurar por defecto"));
    expect(onChange).toHaveBeenCalledExactlyOnceWith("Ctrl+F");
  });
});
