import { cleanup, render, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { connectFakeNative } from "../../contract/fakeNative";
import { changeLanguage, initI18n } from "../../shortcuts";
import { ExtensionTab } from "./ExtensionTab";

afterEach(cleanup);

const status = (state: string) => ({ state, address: "127.0.0.1:49153", reason: state === "serving" ? "" : "Address already in use" });

// A second program on the machine runs without the extension service; the tab says so, and who
// holds the address, in either language. The program that serves says nothing of it.
describe("the extension tab's word on the service", () => {
  const cases = [
    { language: "es", state: "held_by_tolvarium", shown: "Otro Tolvarium abierto en este equipo ocupa 127.0.0.1:49153" },
    { language: "en", state: "held_by_tolvarium", shown: "Another Tolvarium open on this computer holds 127.0.0.1:49153" },
    { language: "es", state: "held_by_other", shown: "Otro programa ocupa 127.0.0.1:49153" },
    { language: "en", state: "failed", shown: "could not start on 127.0.0.1:49153: Address already in use" },
  ] as const;
  for (const c of cases) {
    it(`${c.language}: ${c.state}`, async () => {
      initI18n();
      await changeLanguage(c.language);
      connectFakeNative({ get_extension_token: "token-1", get_extension_service_status: status(c.state) });
      const { container } = render(<ExtensionTab selection={1} />);
      await waitFor(() => expect(container.querySelector("[data-extension-service]")).not.toBeNull());
      const warning = container.querySelector("[data-extension-service]")!;
      expect(warning.getAttribute("data-extension-service")).toBe(c.state);
      expect(warning.textContent).toContain(c.shown);
    });
  }

  it("says nothing while this program serves the extension", async () => {
    initI18n();
    const fake = connectFakeNative({ get_extension_token: "token-1", get_extension_service_status: status("serving") });
    const { container } = render(<ExtensionTab selection={1} />);
    await waitFor(() => expect(fake.calls).toContain("get_extension_service_status"));
    await waitFor(() => expect(container.querySelector('input[name="extension_token"]')!.getAttribute("value")).toBe("token-1"));
    expect(container.querySelector("[data-extension-service]")).toBeNull();
  });
});
