import { Profiler, act, createElement } from "react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeDevice, focusedLabel, m3uLine, mount, playlist, press, useTestLayout, xcLine, type Mounted } from "../../app/testSupport";
import { clearCatalogue } from "../../core/catalogue";
import type { Line } from "../../core/device/lines";
import { setLang } from "../../core/i18n";
import { DEFAULT_PIN } from "../../core/net/constants";
import { setParentalEnabled, setPin } from "../../core/parental";
import { hiddenGroups, lineKey, toggleHiddenGroup } from "../../core/stores/hiddenGroups";
import { getToasts } from "../../core/stores/toasts";
import { GroupsPanel } from "./GroupsPanel";
import { REFOCUS_MS } from "./focusRow";
import { fakeDigest, servePanel, type FakePanel } from "./testPanel";

let view: Mounted;
let panel: FakePanel;
let line: Line;
let key = "";
let toastsBefore = 0;
let nextId = 900;
const WRONG = DEFAULT_PIN === "1111" ? "2222" : "1111";

const CATEGORIES = [
  { category_id: "1", category_name: "RO: Știri" },
  { category_id: "2", category_name: "Sport" },
  { category_id: "4", category_name: "XXX Adult" },
];

beforeAll(() => {
  useTestLayout();
  setLang("en");
});

beforeEach(async () => {
  vi.useFakeTimers();
  fakeDigest();
  await setPin(DEFAULT_PIN);
  setParentalEnabled({ enabled: true });
  panel = servePanel({ get_live_categories: CATEGORIES });
  // A line of its own per test: the catalogue and the hidden groups are kept per line.
  line = xcLine(playlist(++nextId, { type: "xc" }));
  if (line.kind === "xc") line.session.baseUrl = `http://panel${nextId}.example.test/`;
  key = lineKey(line);
  toastsBefore = getToasts().length;
  view = mount();
});

afterEach(() => {
  view.unmount();
  act(() => vi.advanceTimersByTime(10_000));
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

async function settle(): Promise<void> {
  for (let i = 0; i < 20; i++) await act(() => vi.advanceTimersByTimeAsync(0));
}

async function show(of: Line = line): Promise<void> {
  view.render(createElement(GroupsPanel, { device: fakeDevice(of) }));
  await settle();
}

const rows = () => [...view.container.querySelectorAll("[data-settings-row][data-sn]")].map((b) => b.getAttribute("aria-label"));
const row = (start: string) => [...view.container.querySelectorAll<HTMLElement>("[data-settings-row][data-sn]")].find((b) => b.getAttribute("aria-label")?.startsWith(start)) ?? null;
const ok = (start: string) => {
  row(start)?.focus();
  press("enter");
};
const dialogText = () => document.querySelector('[role="dialog"]')?.textContent ?? null;
const said = () => getToasts().slice(toastsBefore).map((t) => [t.kind, t.text]);
async function typePin(pin: string): Promise<void> {
  act(() => vi.advanceTimersByTime(50)); // the pad's first focus
  for (const d of pin) press(d);
  await settle();
}

describe("rows", () => {
  it("lists the line's groups without their country tags, all visible at first", async () => {
    await show();
    expect(rows()).toEqual(["Știri: Visible", "Sport: Visible", "XXX Adult: Visible"]);
    expect(view.container.querySelector(".cat-tag")?.textContent).toBe("RO");
  });

  it("is for Xtream lines only", async () => {
    await show(m3uLine(playlist(++nextId)));
    expect(view.container.textContent).toContain("Available for Xtream playlists only.");
    expect(panel.requests).toEqual([]);
  });

  it("shows a failed load's own message", async () => {
    panel.failing.add("get_live_categories");
    view.render(createElement(GroupsPanel, { device: fakeDevice(line) }));
    for (let i = 0; i < 4; i++) {
      await settle();
      await act(() => vi.advanceTimersByTimeAsync(500)); // the panel client's one retry
    }
    expect(view.container.querySelector("[role=alert]")?.textContent).toBe("HTTP 500 de la panou");
  });
});

describe("hiding and showing", () => {
  it.each([true, false])("hides any group at once, an adult one too, with parental control %s", async (enabled) => {
    setParentalEnabled({ enabled });
    await show();
    ok("XXX Adult");
    ok("Sport");
    expect(dialogText()).toBeNull();
    expect(hiddenGroups(key)).toEqual(["4", "2"]);
    expect(rows()).toEqual(["Show all groups: 🔒 2", "Știri: Visible", "Sport: Hidden", "🔒 XXX Adult: Hidden"]);
    // A plain group comes back at once.
    ok("Sport");
    expect(hiddenGroups(key)).toEqual(["4"]);
  });

  it.each([true, false])("asks the parental PIN to show a hidden adult group, with parental control %s", async (enabled) => {
    setParentalEnabled({ enabled });
    toggleHiddenGroup(key, "4");
    await show();
    ok("🔒 XXX Adult");
    expect(dialogText()).toContain("Enter the parental PIN to show this group");
    await typePin(WRONG);
    expect(hiddenGroups(key)).toEqual(["4"]);
    await typePin(DEFAULT_PIN);
    expect(dialogText()).toBeNull();
    expect(hiddenGroups(key)).toEqual([]);
    expect(said()).toEqual([["success", "Visible"]]);
    act(() => vi.advanceTimersByTime(REFOCUS_MS));
    expect(focusedLabel()).toBe("XXX Adult: Visible");
  });

  it("Back on the PIN closes it, shows nothing, and gives the focus back to the row", async () => {
    toggleHiddenGroup(key, "4");
    await show();
    ok("🔒 XXX Adult");
    press("back");
    expect(dialogText()).toBeNull();
    expect(hiddenGroups(key)).toEqual(["4"]);
    act(() => vi.advanceTimersByTime(REFOCUS_MS));
    expect(focusedLabel()).toBe("🔒 XXX Adult: Hidden");
  });
});

describe("a category the panel lists twice, under two names", () => {
  beforeEach(() => {
    panel.lists.get_live_categories = [...CATEGORIES, { category_id: "2", category_name: "Sport HD" }];
  });

  it("has one row, under its first name, and OK on it hides and shows it with the focus kept there", async () => {
    await show();
    expect(rows()).toEqual(["Știri: Visible", "Sport: Visible", "XXX Adult: Visible"]);
    ok("Sport");
    expect(hiddenGroups(key)).toEqual(["2"]);
    expect(rows()).toEqual(["Show all groups: 1", "Știri: Visible", "Sport: Hidden", "XXX Adult: Visible"]);
    expect(focusedLabel()).toBe("Sport: Hidden");
    press("enter");
    expect(hiddenGroups(key)).toEqual([]);
    expect(rows()).toEqual(["Știri: Visible", "Sport: Visible", "XXX Adult: Visible"]);
    expect(focusedLabel()).toBe("Sport: Visible");
  });
});

describe("show all", () => {
  it("asks to confirm when only plain groups are hidden; No and Back keep them, Yes shows them", async () => {
    toggleHiddenGroup(key, "1");
    toggleHiddenGroup(key, "2");
    await show();
    ok("Show all groups");
    expect(dialogText()).toBe("Show all 2 hidden groups again?CancelShow all groups");
    // Cancel takes the focus 30 ms after the dialog opens, once it is laid out.
    act(() => vi.advanceTimersByTime(29));
    expect(focusedLabel()).not.toBe("Cancel");
    act(() => vi.advanceTimersByTime(1));
    expect(focusedLabel()).toBe("Cancel");
    press("enter");
    expect(dialogText()).toBeNull();
    act(() => vi.advanceTimersByTime(REFOCUS_MS));
    expect(focusedLabel()).toBe("Show all groups: 2");

    press("enter");
    press("back");
    expect([dialogText(), hiddenGroups(key).length]).toEqual([null, 2]);

    press("enter");
    act(() => vi.advanceTimersByTime(30)); // the dialog's first focus
    const yes = [...document.querySelectorAll<HTMLElement>('[role="dialog"] button')].find((b) => b.textContent === "Show all groups");
    act(() => yes?.click());
    expect(hiddenGroups(key)).toEqual([]);
    expect(rows()).toEqual(["Știri: Visible", "Sport: Visible", "XXX Adult: Visible"]);
    expect(said()).toEqual([["success", "Show all groups"]]);
  });

  it.each([
    ["an adult group", "4"],
    ["a group the panel no longer lists", "77"],
  ])("asks the PIN when %s is hidden", async (_label, id) => {
    toggleHiddenGroup(key, "1");
    toggleHiddenGroup(key, id);
    await show();
    expect(rows()[0]).toBe("Show all groups: 🔒 2");
    ok("Show all groups");
    expect(dialogText()).toContain("Enter the parental PIN to show this group");
    await typePin(DEFAULT_PIN);
    expect(hiddenGroups(key)).toEqual([]);
    expect(said()).toEqual([["success", "Show all groups"]]);
  });
});

describe("reloads", () => {
  it("keeps the rows and the focus while the catalogue loads again, then shows the new list", async () => {
    await show();
    row("Sport")?.focus();
    const release = panel.hold();
    panel.lists.get_live_categories = [...CATEGORIES, { category_id: "9", category_name: "Kids" }];
    act(() => clearCatalogue());
    await settle();
    expect(view.container.querySelector(".spinner")).toBeNull();
    expect(rows()).toEqual(["Știri: Visible", "Sport: Visible", "XXX Adult: Visible"]);
    release();
    await settle();
    expect(rows()).toEqual(["Știri: Visible", "Sport: Visible", "XXX Adult: Visible", "Kids: Visible"]);
    expect(focusedLabel()).toBe("Sport: Visible");
  });

  it("drops an answer that a newer load overtook", async () => {
    const answers = panel.queue();
    view.render(createElement(GroupsPanel, { device: fakeDevice(line) }));
    await settle();
    panel.lists.get_live_categories = [{ category_id: "9", category_name: "Kids" }];
    act(() => clearCatalogue());
    await settle();
    expect(answers.map((a) => a.action)).toEqual(["get_live_categories", "get_live_categories"]);
    // The newer answer first, then the older one, late.
    answers[1].release();
    await settle();
    answers[0].release();
    await settle();
    expect(rows()).toEqual(["Kids: Visible"]);
  });

  it("draws only the rows near the view of a long list", async () => {
    panel.lists.get_live_categories = Array.from({ length: 2000 }, (_, i) => ({ category_id: String(i), category_name: "Group " + i }));
    await show();
    const drawn = rows().length;
    expect(drawn).toBeGreaterThan(5);
    expect(drawn).toBeLessThan(40);
  });
});

describe("a focus move", () => {
  const groupRow = (index: number) => view.container.querySelector<HTMLElement>(`[data-settings-row][data-index="${index}"]`);
  const showAllRow = () => view.container.querySelector<HTMLElement>('[data-settings-row="showAll"]');

  // The focus ring is the style sheet's: moving it draws nothing anew.
  it.each<[string, string[], () => HTMLElement | null, () => HTMLElement | null]>([
    // label, groups hidden first, focused first, focused next
    ["to the next group", [], () => groupRow(0), () => groupRow(1)],
    ["from the show-all row to the first group", ["2"], showAllRow, () => groupRow(0)],
  ])("%s draws nothing", async (_label, hide, first, next) => {
    for (const id of hide) toggleHiddenGroup(key, id);
    let commits = 0;
    view.render(createElement(Profiler, { id: "groups", onRender: () => (commits += 1) }, createElement(GroupsPanel, { device: fakeDevice(line) })));
    await settle();
    act(() => first()?.focus());
    commits = 0;
    act(() => next()?.focus());
    expect(document.activeElement).toBe(next());
    expect(commits).toBe(0);
  });
});
