import { StrictMode, act, createElement } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { DeviceState } from "./deviceController";
import type { PortalStatus } from "./portalClient";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const portal = vi.hoisted(() => ({
  registerDevice: vi.fn<() => Promise<PortalStatus>>(),
  fetchStatus: vi.fn<() => Promise<PortalStatus>>(),
}));

vi.mock("./portalClient", async (original) => ({ ...(await original<object>()), ...portal }));

const { useDevice } = await import("./useDevice");

const STATUS: PortalStatus = {
  mac: "",
  device_key: "",
  name: "",
  playlists: [{ id: 4, name: "Four", url: "http://lists.four.test/a.m3u", type: "m3u", protected: false }],
};

let container: HTMLElement;
let root: Root;
let seen: DeviceState[];

function Probe() {
  seen.push(useDevice());
  return null;
}

beforeEach(() => {
  vi.useFakeTimers();
  seen = [];
  portal.registerDevice.mockReset().mockResolvedValue(STATUS);
  portal.fetchStatus.mockReset().mockResolvedValue(STATUS);
  container = document.createElement("div");
  root = createRoot(container);
});

afterEach(() => {
  vi.useRealTimers();
});

describe("useDevice", () => {
  it("registers at mount, also under strict mode, and stops everything at unmount", async () => {
    await act(async () => {
      root.render(createElement(StrictMode, null, createElement(Probe)));
      await vi.advanceTimersByTimeAsync(0);
    });
    const state = seen.at(-1) as DeviceState;
    expect(state).toMatchObject({ phase: "ready", line: { kind: "m3u", playlist: { id: 4 } } });
    // one ready poll a minute, not two
    await act(() => vi.advanceTimersByTimeAsync(60_000));
    expect(portal.fetchStatus).toHaveBeenCalledTimes(1);

    act(() => root.unmount());
    expect(vi.getTimerCount()).toBe(0);
    const registrations = portal.registerDevice.mock.calls.length;
    state.reload();
    expect(portal.registerDevice).toHaveBeenCalledTimes(registrations);
  });

  it("keeps the line object and the functions across an unchanged poll", async () => {
    await act(async () => {
      root.render(createElement(Probe));
      await vi.advanceTimersByTimeAsync(0);
    });
    const ready = seen.at(-1) as DeviceState;
    await act(() => vi.advanceTimersByTimeAsync(60_000)); // unchanged status
    const after = seen.at(-1) as DeviceState;
    expect(after.line).toBe(ready.line);
    expect([after.setLine, after.reload]).toEqual([ready.setLine, ready.reload]);
    act(() => root.unmount());
  });
});
