import { afterEach, describe, expect, it } from "vitest";
import { SAMPLE_HOSTS, SAMPLE_PLAYLIST } from "../fixtures/sample/services";
import { run } from "../support/process";
import { displaySession, sampleServicesSession } from "../support/session";

// The program against the sample services: names resolve through the
// fixture DNS-over-HTTPS provider, every request goes through velorafetch
// and the host's guard. One file, as the services own fixed ports.
describe("from first start to the home screen in the real program", () => {
  const session = displaySession("1920x1080");
  const sample = sampleServicesSession();
  afterEach(() => sample.services.attach([]));

  it("resolves the portal through DNS-over-HTTPS and reaches it through the proxy", async () => {
    const p = session.launch(sample.services.env);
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
    expect(sample.services.doh.queries).toContain(SAMPLE_HOSTS.portal.name);
  });

  it("shows the onboarding card, then the home screen once the portal attaches a playlist", async () => {
    const p = session.launch(sample.services.env);
    await p.start();
    const page = await p.page();
    await page.waitFor("document.querySelector('.screen canvas') && document.body.innerText.includes('MAC')", 30_000);
    const shown = (await page.peek<string>("document.body.innerText"))?.toUpperCase() ?? "";
    // The card shows the MAC-like id this program registered at the portal.
    const registered = [...sample.services.portal.devices.values()].map((d) => d.mac.toUpperCase());
    expect(registered.some((mac) => shown.includes(mac))).toBe(true);
    expect(await page.peek("!!document.querySelector('[data-route=home]')")).toBe(false);

    sample.services.attach([SAMPLE_PLAYLIST]);
    await page.waitFor("document.querySelector('[data-route=home]')", 30_000);
    expect(await page.peek<string>("document.querySelector('[data-route=home]').innerText")).toContain(SAMPLE_PLAYLIST.name);
    // The line in use is exempted on the host as well.
    expect(sample.services.doh.queries).toContain(SAMPLE_HOSTS.portal.name);
    expect(p.log()).toMatch(/\[punte\] GET corp=0B origine cerută=velora:\/\/localhost/);
  });

  it("asks for the PIN of a protected playlist and opens it with the right one", async () => {
    sample.services.attach([{ ...SAMPLE_PLAYLIST, id: 7, name: "Copii", pin: "4321" }]);
    const p = session.launch(sample.services.env);
    await p.start();
    const page = await p.page();
    await page.waitFor("document.querySelector('[role=dialog]')", 30_000);
    expect(await page.peek<string>("document.querySelector('[role=dialog]').innerText")).toContain("Copii");
    const env = { DISPLAY: session.display };
    await run("xdotool", ["windowfocus", "--sync", p.window], { env });
    await run("xdotool", ["key", "--delay", "80", "4", "3", "2", "1"], { env });
    await page.waitFor("document.querySelector('[data-route=home]')", 30_000);
    const checks = sample.services.portal.requests.filter((r) => r.path.endsWith("/verify-pin"));
    expect(checks.map((r) => JSON.parse(r.body).pin)).toEqual(["4321"]);
  });
});
