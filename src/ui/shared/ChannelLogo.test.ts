import { act, createElement } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { ChannelLogo, type ChannelLogoProps } from "./ChannelLogo";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let container: HTMLElement;
let root: Root;

beforeEach(() => {
  container = document.createElement("div");
  document.body.appendChild(container);
  root = createRoot(container);
});

afterEach(() => {
  act(() => root.unmount());
  container.remove();
});

function show(props: ChannelLogoProps): void {
  act(() => root.render(createElement(ChannelLogo, props)));
}

const img = () => container.querySelector("img");
const fail = () =>
  act(() => {
    img()?.dispatchEvent(new Event("error"));
  });

describe("ChannelLogo", () => {
  it.each<[string, ChannelLogoProps, string]>([
    ["no address", { size: 34 }, "TV"],
    ["an empty address", { src: "", size: 34 }, "TV"],
    ["a stand-in of the screen's own", { size: 34, standIn: "VOD" }, "VOD"],
  ])("shows the stand-in for %s", (_label, props, text) => {
    show(props);
    expect(img()).toBeNull();
    expect(container.textContent).toBe(text);
  });

  it("shows the logo in its fixed box, the stand-in once it fails, and tries another address afresh", () => {
    show({ src: "http://img.example.test/a.png", size: 30 });
    expect([img()?.getAttribute("src"), img()?.width, img()?.height, img()?.getAttribute("loading")]).toEqual(["http://img.example.test/a.png", 30, 30, "lazy"]);
    fail();
    expect(img()).toBeNull();
    expect(container.textContent).toBe("TV");
    show({ src: "http://img.example.test/b.png", size: 30 });
    expect(img()?.getAttribute("src")).toBe("http://img.example.test/b.png");
  });
});
