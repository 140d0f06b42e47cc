import { describe, expect, it } from "vitest";
import { decodeBase64Utf8 } from "./decodeBase64Utf8";

describe("decodeBase64Utf8", () => {
  it.each([
    // base64 titles as panels send them
    { label: "diacritics", text: "yJh0aXJpbGUgZGUgbGEgb3JhIDU=", want: "Știrile de la ora 5" },
    { label: "emoji", text: "4pq9IE1lY2kgbGl2ZSDwn5S0", want: "⚽ Meci live 🔴" },
    { label: "accents and a dash", text: "VMOpbMOpIE1hdGluIOKAkyBlZGnIm2lhIDI=", want: "Télé Matin – ediția 2" },
    { label: "an EPG title of the corpus", text: "ZmFrZSBwcm9ncmFtbWU=", want: "fake programme" },
    { label: "surrounding white space", text: "  ZmFrZSBwcm9ncmFtbWU=\n", want: "fake programme" },
    { label: "a line break inside", text: "ZmFrZSBw\r\ncm9ncmFtbWU=", want: "fake programme" },
    { label: "no padding", text: "ZmFrZSBwcm9ncmFtbWU", want: "fake programme" },
    { label: "bytes that are not UTF-8", text: "/w==", want: "\uFFFD" },
    { label: "a cut multi-byte letter", text: "yA==", want: "\uFFFD" },
    // plain titles come back unchanged when they cannot be base64
    { label: "a colon", text: "News 24: Live", want: "News 24: Live" },
    { label: "an accented letter", text: "Télé", want: "Télé" },
    { label: "letters and a space, 9 letters (4n+1)", text: "Some Title", want: "Some Title" },
    { label: "5 letters (4n+1)", text: "Sport", want: "Sport" },
    { label: "padding in the middle", text: "YQ=Jj", want: "YQ=Jj" },
    { label: "three padding signs", text: "YQ===", want: "YQ===" },
    { label: "trimmed when returned", text: "  Știri  ", want: "Știri" },
    // ... but a plain title that is valid base64 cannot be told apart
    { label: "4 letters decode, garbled", text: "Film", want: "\u0016)f" },
    // nothing
    { label: "empty", text: "", want: "" },
    { label: "only white space", text: " \t\n", want: "" },
  ])("$label", ({ text, want }) => {
    expect(decodeBase64Utf8(text)).toBe(want);
  });

  it("reads a missing title as empty", () => {
    expect(decodeBase64Utf8(null as unknown as string)).toBe("");
  });
});
