import { afterEach, describe, expect, it } from "vitest";
import { platformId, type PlatformId } from "./platformId";

const DESKTOP_AGENT =
  "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15";

const installed: string[] = [];
function setGlobals(globals: Record<string, unknown>): void {
  for (const [name, value] of Object.entries(globals)) {
    Object.defineProperty(window, name, { value, configurable: true, writable: true });
    installed.push(name);
  }
}
function setAgent(agent: string): void {
  Object.defineProperty(navigator, "userAgent", { value: agent, configurable: true });
}

afterEach(() => {
  for (const name of installed.splice(0)) delete (window as unknown as Record<string, unknown>)[name];
  delete (navigator as unknown as Record<string, unknown>).userAgent;
});

describe("platformId", () => {
  const fn = () => "id";
  it.each<[string, Record<string, unknown>, string, PlatformId]>([
    // Nothing of a TV: the desktop host's webview and a plain browser.
    ["the desktop webview", {}, DESKTOP_AGENT, "browser"],
    ["a desktop page with the host bridge", { appNative: { exit: fn } }, DESKTOP_AGENT, "browser"],
    // Tizen, asked first.
    ["a tizen global", { tizen: {} }, DESKTOP_AGENT, "tizen"],
    ["tizen before webOS", { tizen: {}, webOS: {} }, "Web0S", "tizen"],
    ["a null tizen is no tizen", { tizen: null }, DESKTOP_AGENT, "browser"],
    // webOS.
    ["a webOS global", { webOS: {} }, DESKTOP_AGENT, "webos"],
    ["the agent Web0S", {}, "Mozilla/5.0 (Web0S; Linux/SmartTV)", "webos"],
    ["the agent WEBOS in capitals", {}, "Mozilla/5.0 (WEBOS)", "webos"],
    ["webOS before VIDAA", { webOS: {}, Hisense_GetDeviceID: fn }, DESKTOP_AGENT, "webos"],
    // VIDAA.
    ["Hisense_GetDeviceID as a function", { Hisense_GetDeviceID: fn }, DESKTOP_AGENT, "vidaa"],
    ["Hisense_installApp as a function", { Hisense_installApp: fn }, DESKTOP_AGENT, "vidaa"],
    ["Hisense_GetDeviceID that is no function", { Hisense_GetDeviceID: "x" }, DESKTOP_AGENT, "browser"],
    ["the agent VIDAA", {}, "Mozilla/5.0 (Linux; VIDAA/6.0)", "vidaa"],
    ["the agent hisense in small letters", {}, "Mozilla/5.0 hisense", "vidaa"],
    ["VIDAA before Vega", {}, "VIDAA AFTMM", "vidaa"],
    // Vega / Fire TV.
    ["a vega global", { vega: {} }, DESKTOP_AGENT, "vega"],
    ["the agent vega", {}, "Mozilla/5.0 Vega/1.0", "vega"],
    ["AFT and a model letter", {}, "Mozilla/5.0 (Linux; Android 9; AFTMM)", "vega"],
    ["aft and a letter in small letters", {}, "Mozilla/5.0 (Linux; aftb)", "vega"],
    ["AFT and a digit", {}, "Mozilla/5.0 (Linux; AFT1)", "browser"],
    ["AFT at the end", {}, "Mozilla/5.0 (Linux; AFT", "browser"],
    ["Fire TV with one space", {}, "Mozilla/5.0 Fire TV", "vega"],
    ["FireTV without space", {}, "Mozilla/5.0 FireTV", "vega"],
    ["Fire and TV parted by a tab", {}, "Mozilla/5.0 Fire\tTV", "vega"],
    ["Fire and TV parted by two spaces", {}, "Mozilla/5.0 Fire  TV", "browser"],
    ["AmazonWebAppPlatform", {}, "Mozilla/5.0 AmazonWebAppPlatform/3.0", "vega"],
  ])("%s", (_label, globals, agent, expected) => {
    setGlobals(globals);
    setAgent(agent);
    expect(platformId()).toBe(expected);
  });

  it("is worked out afresh at every call", () => {
    setAgent(DESKTOP_AGENT);
    expect(platformId()).toBe("browser");
    setGlobals({ tizen: {} });
    expect(platformId()).toBe("tizen");
  });
});
