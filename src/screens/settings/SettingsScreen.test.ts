import { act, createElement } from "react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeDevice, focusedLabel, m3uLine, mount, playlist, press, useTestLayout, xcLine, type Mounted } from "../../app/testSupport";
import { getCatalogueVersion } from "../../core/catalogue";
import type { DeviceState } from "../../core/device/deviceController";
import { getDeviceKey, getMacId } from "../../core/device/deviceIdentity";
import type { Line } from "../../core/device/lines";
import { unlockPlaylist } from "../../core/device/unlockedPlaylists";
import { setLang } from "../../core/i18n";
import { APP_VERSION, BUILD_STAMP, DEFAULT_PIN } from "../../core/net/constants";
import { getParentalState, setParentalEnabled, setPin, verifyPin } from "../../core/parental";
import { clearContinue, getContinue, saveContinue } from "../../core/stores/continueWatching";
import { getPrefs, setPrefs } from "../../core/stores/playbackPrefs";
import { getToasts } from "../../core/stores/toasts";
import { SETTINGS_FOCUS_MS, SettingsScreen, type SettingsScreenProps } from "./SettingsScreen";
import type { SettingsSectionId } from "./sections";
import { fakeDigest, servePanel } from "./testPanel";

let view: Mounted;
let nextId = 500;
let toastsBefore = 0;

beforeAll(() => {
  useTestLayout();
  setLang("en");
});

beforeEach(async () => {
  vi.useFakeTimers();
  fakeDigest();
  setPrefs({ aspect: "fit", subScale: "normal", streamFormat: "auto", audioLang: "auto", subLang: "off", previewRapid: false });
  await setPin(DEFAULT_PIN);
  setParentalEnabled({ enabled: true });
  toastsBefore = getToasts().length;
  view = mount();
});

afterEach(() => {
  view.unmount();
  act(() => vi.advanceTimersByTime(10_000));
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

function show(section: SettingsSectionId, device: DeviceState = fakeDevice(xcLine(playlist(++nextId, { type: "xc" })))): SettingsScreenProps {
  const props: SettingsScreenProps = { device, initialSection: section, onBack: vi.fn() };
  view.render(createElement(SettingsScreen, props));
  act(() => vi.advanceTimersByTime(SETTINGS_FOCUS_MS));
  return props;
}

async function settle(): Promise<void> {
  for (let i = 0; i < 20; i++) await act(() => vi.advanceTimersByTimeAsync(0));
}

const rowButton = (label: string) =>
  [...view.container.querySelectorAll<HTMLElement>("#settings-panel [data-sn]")].find((b) => (b.getAttribute("aria-label") ?? "").split(": ")[0] === label) ?? null;
const rowValue = (label: string) => {
  const aria = rowButton(label)?.getAttribute("aria-label") ?? "";
  return aria.includes(": ") ? aria.slice(aria.indexOf(": ") + 2) : "";
};
const click = (label: string) => act(() => rowButton(label)?.click());
const said = () => getToasts().slice(toastsBefore).map((t) => [t.kind, t.text]);
const dialogTitle = () => {
  const d = document.querySelector('[role="dialog"]');
  return d ? document.getElementById(d.getAttribute("aria-labelledby") ?? "")?.textContent ?? null : null;
};
const typeDigits = async (pin: string) => {
  for (const d of pin) press(d);
  await settle();
};
const readOnlyRows = () => [...view.container.querySelectorAll("#settings-panel [data-info-row]")].map((el) => [el.children[0].textContent, el.children[1].textContent]);

describe("tabs", () => {
  it("lists the eight sections, the current one selected, marked for the first focus and focused", () => {
    show("playlists");
    const tabs = [...view.container.querySelectorAll("[role=tab]")];
    expect(tabs.map((t) => [t.id, t.getAttribute("aria-label"), t.getAttribute("aria-selected")])).toEqual([
      ["settings-tab-general", "General info", "false"],
      ["settings-tab-player", "Player settings", "false"],
      ["settings-tab-language", "Language", "false"],
      ["settings-tab-parental", "Parental control", "false"],
      ["settings-tab-groups", "Hide groups", "false"],
      ["settings-tab-storage", "Storage", "false"],
      ["settings-tab-playlists", "Playlists", "true"],
      ["settings-tab-contact", "Contact", "false"],
    ]);
    expect(tabs.every((t) => t.getAttribute("aria-controls") === "settings-panel")).toBe(true);
    expect(view.container.querySelector("[role=tablist]")?.getAttribute("aria-label")).toBe("Settings sections");
    expect(view.container.querySelector("#settings-panel")?.getAttribute("aria-labelledby")).toBe("settings-tab-playlists");
    expect(focusedLabel()).toBe("Playlists");
  });

  it("shows a chosen section and puts the focus on its first row; moving over the tabs changes nothing", () => {
    show("general");
    const tab = (id: string) => view.container.querySelector<HTMLElement>(`#settings-tab-${id}`) as HTMLElement;
    tab("language").focus();
    expect(view.container.querySelector(".screen")?.getAttribute("data-section")).toBe("general");
    press("enter");
    expect(view.container.querySelector(".screen")?.getAttribute("data-section")).toBe("language");
    act(() => vi.advanceTimersByTime(SETTINGS_FOCUS_MS));
    expect(focusedLabel()).toBe("English: ✓");
  });

  it("gives a section that loads the focus on its first row once the row is there", async () => {
    const panel = servePanel({ get_live_categories: [{ category_id: "1", category_name: "Știri" }] });
    const release = panel.hold();
    const line = xcLine(playlist(++nextId, { type: "xc" }));
    if (line.kind === "xc") line.session.baseUrl = `http://panel${nextId}.example.test/`;
    show("general", fakeDevice(line));
    view.container.querySelector<HTMLElement>("#settings-tab-groups")?.focus();
    press("enter");
    act(() => vi.advanceTimersByTime(SETTINGS_FOCUS_MS * 3));
    expect(focusedLabel()).toBe("Hide groups");
    release();
    await settle();
    expect(focusedLabel()).toBe("Știri: Visible");
  });

  it("leaves the focus where the user moved it while the section loaded", async () => {
    const panel = servePanel({ get_live_categories: [{ category_id: "1", category_name: "Știri" }] });
    const release = panel.hold();
    const line = xcLine(playlist(++nextId, { type: "xc" }));
    if (line.kind === "xc") line.session.baseUrl = `http://panel${nextId}.example.test/`;
    show("general", fakeDevice(line));
    view.container.querySelector<HTMLElement>("#settings-tab-groups")?.focus();
    press("enter");
    act(() => vi.advanceTimersByTime(SETTINGS_FOCUS_MS));
    view.container.querySelector<HTMLElement>("#settings-tab-storage")?.focus();
    release();
    await settle();
    expect(focusedLabel()).toBe("Storage");
  });

  it("Back leaves the screen", () => {
    const props = show("general");
    press("back");
    expect(props.onBack).toHaveBeenCalledTimes(1);
  });
});

describe("general", () => {
  it("shows the playlist, the device's ids, the version and the build", () => {
    const line = xcLine(playlist(++nextId, { type: "xc", name: "" }));
    show("general", fakeDevice(line, [line], { status: { mac: "02:7e:da:aa:bb:cc", device_key: "", name: "", playlists: [] } }));
    expect(readOnlyRows()).toEqual([
      ["Playlist", "My playlist"],
      ["MAC address", "02:7E:DA:AA:BB:CC"],
      ["Device key", getDeviceKey()],
      ["Version", APP_VERSION],
      ["Build", BUILD_STAMP],
    ]);
    expect(getMacId()).not.toBe("");
  });
});

describe("player", () => {
  it.each([
    // row, presses, the values shown after each press
    ["Aspect ratio", ["Fill", "Zoom", "Fit"]],
    ["Subtitle size", ["Large", "Small", "Normal"]],
    ["Preferred audio language", ["Română", "English", "Español"]],
    ["Subtitles", ["Automatic", "Română", "English"]],
  ])("%s moves along its cycle: %j", (row, values) => {
    show("player");
    const seen = [];
    for (let i = 0; i < values.length; i++) {
      click(row);
      seen.push(rowValue(row));
    }
    expect(seen).toEqual(values);
    expect(said()).toEqual([]);
  });

  it("moves a subtitle language stored as ara to off", () => {
    setPrefs({ subLang: "ara" });
    show("player");
    expect(rowValue("Subtitles")).toBe("العربية");
    click("Subtitles");
    expect([rowValue("Subtitles"), getPrefs().subLang]).toEqual(["Off", "off"]);
  });

  it("returns the stream format to Automatic after three presses, clearing the catalogue each time", () => {
    show("player");
    const version = getCatalogueVersion();
    for (let i = 0; i < 3; i++) click("Stream format");
    expect(getCatalogueVersion()).toBe(version + 3);
    expect([rowValue("Stream format"), getPrefs().streamFormat]).toEqual(["Automatic", "auto"]);
    expect(said()).toEqual([
      ["success", "Stream format: MPEG-TS (.ts)"],
      ["success", "Stream format: HLS (.m3u8)"],
      ["success", "Stream format: Automatic"],
    ]);
  });

  it("flips the fast preview and says so", () => {
    show("player");
    click("Fast preview");
    click("Fast preview");
    expect(said()).toEqual([
      ["success", "Fast preview: On"],
      ["success", "Fast preview: Off"],
    ]);
  });
});

describe("language", () => {
  it("switches every text at once and marks the chosen language", () => {
    show("language");
    click("Deutsch");
    expect(view.container.querySelector("#settings-tab-general")?.getAttribute("aria-label")).toBe("Allgemeine Infos");
    expect(rowValue("Deutsch")).toBe("✓");
    expect(rowValue("English")).toBe("");
    act(() => setLang("en"));
  });
});

describe("parental control", () => {
  it("asks for the PIN before turning it off, and gives the focus back to the row", async () => {
    show("parental");
    click("Parental control");
    expect(dialogTitle()).toBe("Enter PIN");
    act(() => vi.advanceTimersByTime(50));
    await typeDigits(DEFAULT_PIN === "1111" ? "2222" : "1111");
    expect(getParentalState().enabled).toBe(true);
    await typeDigits(DEFAULT_PIN);
    expect(getParentalState().enabled).toBe(false);
    expect(dialogTitle()).toBeNull();
    expect(said()).toEqual([["info", "Parental control: Off"]]);
    act(() => vi.advanceTimersByTime(SETTINGS_FOCUS_MS));
    expect(focusedLabel()).toBe("Parental control: Off");
  });

  it("turns it on at once, without a PIN", () => {
    setParentalEnabled({ enabled: false });
    show("parental");
    expect(rowButton("Parental control")?.querySelector("span:last-child")?.getAttribute("style")).toContain("var(--danger)");
    click("Parental control");
    expect([getParentalState().enabled, dialogTitle()]).toEqual([true, null]);
    expect(said()).toEqual([["success", "Parental control: On"]]);
  });

  it("changes the PIN: the current one, then the new one twice", async () => {
    show("parental");
    const warning = () => view.container.querySelector("#settings-panel .muted")?.textContent ?? null;
    expect(warning()).toContain("default PIN");
    click("Change PIN");
    act(() => vi.advanceTimersByTime(50));
    await typeDigits(DEFAULT_PIN);
    expect(dialogTitle()).toBe("Enter new PIN");
    await typeDigits("8642");
    expect(dialogTitle()).toBe("Enter the new PIN again");
    await typeDigits("8643");
    expect(dialogTitle()).toBe("Enter new PIN"); // a mismatch starts over
    await typeDigits("8642");
    await typeDigits("8642");
    expect(dialogTitle()).toBeNull();
    expect(said()).toEqual([["success", "Change PIN"]]);
    expect([await verifyPin("8642"), await verifyPin(DEFAULT_PIN), getParentalState()]).toEqual([true, false, { enabled: true, isDefaultPin: false }]);
    expect(warning()).toBeNull();
  });

  it("turns parental control on with the new PIN", async () => {
    setParentalEnabled({ enabled: false });
    show("parental");
    expect(view.container.querySelector("#settings-panel .muted")).toBeNull(); // no default-PIN warning while off
    click("Change PIN");
    await typeDigits(DEFAULT_PIN);
    await typeDigits("1357");
    await typeDigits("1357");
    expect(getParentalState().enabled).toBe(true);
  });

  it("does not claim a PIN it could not save", async () => {
    show("parental");
    click("Change PIN");
    await typeDigits(DEFAULT_PIN);
    fakeDigest({ failing: true });
    await typeDigits("2468");
    await typeDigits("2468");
    expect(said()).toEqual([["error", "The new PIN could not be saved. The old PIN still applies."]]);
    fakeDigest();
    expect([await verifyPin(DEFAULT_PIN), getParentalState().isDefaultPin]).toEqual([true, true]);
  });

  it("cancels either step with Back, and changes nothing", async () => {
    show("parental");
    click("Change PIN");
    press("back");
    expect(dialogTitle()).toBeNull();
    click("Change PIN");
    await typeDigits(DEFAULT_PIN);
    press("back");
    expect(dialogTitle()).toBeNull();
    expect(getParentalState().isDefaultPin).toBe(true);
  });
});

describe("storage", () => {
  const item = (kind: "movie" | "episode", id: number) => ({ kind, id, name: "T" + id, poster: "", url: "http://s.example.test/" + id, ext: "mp4", positionMs: 60_000, durationMs: 600_000 });

  beforeEach(() => {
    clearContinue("movie");
    clearContinue("episode");
    saveContinue(item("movie", 1));
    saveContinue(item("movie", 2));
    saveContinue(item("episode", 3));
  });

  it.each([
    // row, counts after (movies, series), kinds left
    ["Clear movie watch list", ["0", "1"], ["episode"]],
    ["Clear series watch list", ["2", "0"], ["movie", "movie"]],
  ])("%s clears that list and leaves the other", (row, counts, left) => {
    show("storage");
    expect([rowValue("Clear movie watch list"), rowValue("Clear series watch list")]).toEqual(["2", "1"]);
    click(row);
    expect([rowValue("Clear movie watch list"), rowValue("Clear series watch list")]).toEqual(counts);
    expect(getContinue().map((e) => e.kind)).toEqual(left);
    expect(said()).toEqual([["success", row]]);
  });

  it("clears the catalogue", () => {
    show("storage");
    const version = getCatalogueVersion();
    click("Clear cache");
    expect(getCatalogueVersion()).toBe(version + 1);
    expect(said()).toEqual([["success", "Cache cleared"]]);
  });
});

describe("playlists", () => {
  it("with one line says there is only one, above the compact note", () => {
    show("playlists");
    expect(view.container.querySelector("#settings-panel .muted")?.textContent).toBe("You only have one line.");
    expect(view.container.querySelector("#settings-panel [role=note]")).not.toBeNull();
  });

  it("lists every line with its kind, marks the active and the locked ones, and switches on OK", () => {
    const a = xcLine(playlist(++nextId, { type: "xc", name: "Acasă" }));
    const b = m3uLine(playlist(++nextId, { name: "Sport", protected: true }));
    const c = m3uLine(playlist(++nextId, { name: "" }));
    const d = m3uLine(playlist(++nextId, { name: "Open", protected: true }));
    unlockPlaylist(d.playlist.id);
    const props = show("playlists", fakeDevice(a, [a, b, c, d]));
    const rows = [...view.container.querySelectorAll("#settings-panel button")].map((r) => r.getAttribute("aria-label"));
    expect(rows).toEqual(["Acasă · XC: Active", "🔒 Sport · M3U: PIN required", "My playlist · M3U", "Open · M3U"]);
    click("🔒 Sport · M3U");
    expect(props.device.setLine).toHaveBeenCalledWith(b satisfies Line);
    expect(props.onBack).toHaveBeenCalledTimes(1);
  });
});

describe("contact", () => {
  it("gives the support address", () => {
    show("contact");
    expect(readOnlyRows()).toEqual([["E-mail", "support@velora.test"]]);
  });
});
