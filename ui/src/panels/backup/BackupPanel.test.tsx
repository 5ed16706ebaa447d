import { cleanup, fireEvent, render, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { connectFakeNative } from "../../contract/fakeNative";
import { changeLanguage, initI18n } from "../../shortcuts";
import BackupPanel from "./index";

afterEach(cleanup);

const failing = {
  enabled: true,
  interval_hours: 24,
  dir: "/home/ana/backups",
  last_backup: "2026-12-10T08:00:00Z",
  preferred_hour: -1,
  failure: {
    kind: "write",
    detail: "Error al guardar backup: No such file or directory",
    since: "2026-12-16T09:00:00Z",
    attempts: 4,
    next_attempt: "2026-12-16T11:05:00Z",
  },
};

describe("the automatic-backup panel", () => {
  it("shows scheduled backups that keep failing, and drops the warning once one is written", async () => {
    initI18n();
    await changeLanguage("es");
    const fake = connectFakeNative({ get_auto_backup_config: failing, set_auto_backup_config: null, auto_backup_now: "/home/ana/backups/b.tvbk2" });
    const { container } = render(<BackupPanel onClose={() => {}} />);
    await waitFor(() => expect(container.querySelector("[data-backup-failure]")).not.toBeNull());
    const warning = container.querySelector("[data-backup-failure]")!;
    expect(warning.getAttribute("data-backup-failure")).toBe("write");
    expect(warning.textContent).toContain("Los backups automáticos fallan desde el");
    expect(warning.textContent).toContain("Error al guardar backup: No such file or directory");
    expect(warning.textContent).toContain("Próximo intento:");

    fake.answers.get_auto_backup_config = { ...failing, failure: null, last_backup: "2026-12-17T10:00:00Z" };
    fireEvent.click(container.querySelector("[data-backup-now]")!);
    await waitFor(() => expect(container.querySelector("[data-backup-failure]")).toBeNull());
  });

  it("drops the warning once a changed configuration is saved, which ends the wait", async () => {
    initI18n();
    await changeLanguage("es");
    const fake = connectFakeNative({ get_auto_backup_config: failing, set_auto_backup_config: null });
    const { container } = render(<BackupPanel onClose={() => {}} />);
    await waitFor(() => expect(container.querySelector("[data-backup-failure]")).not.toBeNull());

    // The native side forgets the failure when the configuration changes.
    fake.answers.get_auto_backup_config = { ...failing, interval_hours: 168, failure: null };
    fireEvent.click(container.querySelector('[data-frequency="168"]')!);
    fireEvent.click(container.querySelector("[data-save-config]")!);
    await waitFor(() => expect(container.querySelector("[data-backup-failure]")).toBeNull());
    expect(container.querySelector('[data-frequency="168"]')!.getAttribute("aria-pressed")).toBe("true");
  });

  it("shows no warning while backups work", async () => {
    initI18n();
    connectFakeNative({ get_auto_backup_config: { ...failing, failure: null } });
    const { container } = render(<BackupPanel onClose={() => {}} />);
    await waitFor(() => expect(container.querySelector("[data-last-backup]")).not.toBeNull());
    expect(container.querySelector("[data-backup-failure]")).toBeNull();
  });
});
