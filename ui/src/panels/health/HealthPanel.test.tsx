import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, expect, it } from "vitest";
import { connectFakeNative } from "../../contract/fakeNative";
import { initI18n } from "../../shortcuts";
import HealthPanel from ".";

beforeAll(() => {
  localStorage.setItem("tolvarium_lang", "es");
  initI18n();
});
beforeEach(() => sessionStorage.clear());
afterEach(cleanup);

const REPORT = { total: 3, weak_ids: [1], old_ids: [], reused_groups: [] };
const draw = () => render(<HealthPanel onClose={() => {}} onFilterIds={() => {}} maxAgeDays={90} />);

it("a breach check that cannot run is an error, never a clean vault, and is not stored", async () => {
  const fake = connectFakeNative({
    vault_health: REPORT,
    vault_check_pwned: () => Promise.reject("Sin conexión: el servicio no responde"),
  });
  draw();
  fireEvent.click(await screen.findByRole("button", { name: "Comprobar" }));
  expect((await screen.findByRole("alert")).textContent).toBe("Sin conexión: el servicio no responde");
  expect(screen.queryByText("✓ Ninguna contraseña encontrada en filtraciones conocidas")).toBeNull();
  expect(sessionStorage.getItem("tv.hibp.lastCheck")).toBeNull();
  // The check can be tried again.
  fake.answers.vault_check_pwned = [];
  fireEvent.click(screen.getByRole("button", { name: "Comprobar" }));
  await screen.findByText("✓ Ninguna contraseña encontrada en filtraciones conocidas");
  expect(JSON.parse(sessionStorage.getItem("tv.hibp.lastCheck") ?? "null")?.hits).toEqual([]);
});

it("a stored check is shown at opening without asking the service again", async () => {
  sessionStorage.setItem("tv.hibp.lastCheck", JSON.stringify({ hits: [{ id: 1, hit_count: 9 }], at: 1 }));
  const fake = connectFakeNative({ vault_health: REPORT });
  draw();
  await screen.findByText("⚠ 1 contraseña filtrada");
  // 100 − (8 weak + 12 breached)
  expect(screen.getByText("80")).toBeTruthy();
  await waitFor(() => expect(fake.calls).toEqual(["vault_health"]));
});

it("a failed report shows the locked message", async () => {
  connectFakeNative({ vault_health: () => Promise.reject("El vault está bloqueado") });
  draw();
  await screen.findByText("No se pudo analizar. Vault bloqueado.");
});
