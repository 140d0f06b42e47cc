import { describe, expect, it } from "vitest";
import { productTitle } from "./product";

describe("product identity", () => {
  it("names the product and its version", () => {
    expect(productTitle()).toBe("Velora Player 1.0.29");
  });
});
