import { act, createElement } from "react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { mount, type Mounted } from "../../app/testSupport";
import { ChannelLogo, type ChannelLogoProps } from "./ChannelLogo";

let view: Mounted;
beforeEach(() => {
  view = mount();
});
afterEach(() => view.unmount());

const show = (props: ChannelLogoProps) => view.render(createElement(ChannelLogo, props));
const container = () => view.container;
const img = () => container().querySelector("img");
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
    expect(container().textContent).toBe(text);
  });

  it("shows the logo in its fixed box, the stand-in once it fails, and tries another address afresh", () => {
    show({ src: "http://img.example.test/a.png", size: 30 });
    expect([img()?.getAttribute("src"), img()?.width, img()?.height, img()?.getAttribute("loading")]).toEqual(["http://img.example.test/a.png", 30, 30, "lazy"]);
    fail();
    expect(img()).toBeNull();
    expect(container().textContent).toBe("TV");
    show({ src: "http://img.example.test/b.png", size: 30 });
    expect(img()?.getAttribute("src")).toBe("http://img.example.test/b.png");
  });
});
