import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startSampleServices, SAMPLE_HOSTS, type SampleServices } from "../fixtures/sample/services";
import { displaySession } from "../support/session";

// The program against the sample services: names resolve through the
// DNS-over-HTTPS provider, requests go through velorafetch and the guard.
describe("the program with the sample services", () => {
  const session = displaySession("1920x1080");
  let services: SampleServices;
  beforeAll(async () => {
    services = await startSampleServices();
  });
  afterAll(async () => {
    await services?.close();
  });

  it("resolves the portal through DNS-over-HTTPS and reaches it through the proxy", async () => {
    const p = session.launch(services.env);
    await p.start();
    const page = await p.page();
    const answer = await page.evaluate<[number, string]>(`(async () => {
      const base = __VELORA_HOST__.schemeUrl("", "velorafetch");
      const r = await fetch(base + "?u=" + encodeURIComponent("http://${SAMPLE_HOSTS.portal.name}/api/v1/app/status?device_id=nobody"), {
        headers: { "x-app-key": "wrong", "x-app-proto": "1" },
      });
      return [r.status, await r.text()];
    })()`);
    // The fixture portal refuses the wrong key: the request arrived.
    expect(answer[0]).toBe(401);
    expect(services.doh.queries).toContain(SAMPLE_HOSTS.portal.name);
    expect(services.portal.requests.at(-1)?.headers["x-app-key"]).toBe("wrong");
  });
});
