import { describe, expect, it } from "vitest";
import { isAdultName } from "./isAdultName";

describe("isAdultName", () => {
  it.each([
    // phrases, anywhere and in any case
    ["Sexy Hot", true],
    ["XXL Erotica", true], // "erotic" inside a longer word
    ["Sport 18+", true],
    ["Canal +18", true],
    ["Filme 18 +", true],
    ["PLAYBOYTV", true],
    ["Marc Dorcel HD", true],
    ["Filme pentru maturi", true],
    ["Cine para adultos", true],
    ["Red Light District", true],
    // "sex" opening a word
    ["SEX TV", true],
    ["Sextoons", true],
    ["Cine-Sex", true],
    ["Essex News", false], // "sex" mid-word
    ["Unisex Fashion", false],
    // whole tokens, and the words just around them
    ["X Factor", true],
    ["XL Sport", false],
    ["Hot", true],
    ["Hotel TV", false],
    ["Eros Now", true],
    ["Erosion Science", false],
    ["Nuit Blanche", true],
    ["Nuits de Paris", false],
    ["Maturi", true],
    ["Maturitate 2024", false],
    ["Festival 18", true],
    ["Festival 180", false],
    ["Ciné Privé", true],
    ["Cine Prive", true],
    ["Private Eye", false],
    // plain channels
    ["Box Office", false],
    ["Discovery", false],
    ["", false],
  ])("%s → %s", (name, adult) => {
    expect(isAdultName(name)).toBe(adult);
  });

  it.each([
    // Romanian ș and ț: comma below (U+0219, U+021B) and the older cedilla (U+015F, U+0163)
    ["Canal Ro\u0219u", true],
    ["Canal Ro\u015Fu", true],
    ["CANAL RO\u0218U", true], // capital comma-below
    ["CANAL RO\u015EU", true], // capital cedilla
    ["Canal Rosu", true],
    ["Canal Ro\u0219ul", false], // a longer word is not the token
    ["Filme adul\u021Bi", true],
    ["Filme adul\u0163i", true],
    ["FILME ADUL\u021AI", true],
    // decomposed letters (base letter plus combining mark) count as their precomposed form
    ["Canal Ros\u0326u", true],
    ["Canal Ros\u0327u", true],
    ["Cine Prive\u0301", true],
  ])("%j → %s", (name, adult) => {
    expect(isAdultName(name)).toBe(adult);
  });

  it.each<[string, unknown]>([
    ["undefined", undefined],
    ["null", null],
    ["a number", 18],
    ["an object", { name: "xxx" }],
    ["a list", ["xxx"]],
  ])("answers false without throwing for %s", (_label, name) => {
    expect(isAdultName(name)).toBe(false);
  });
});
