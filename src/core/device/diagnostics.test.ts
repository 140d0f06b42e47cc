import { afterEach, describe, expect, it } from "vitest";
import { installDiagnostics, maskListUrl, type Diagnostics } from "./diagnostics";
import { toLine } from "./lines";
import { SAVED_LINE_KEY } from "./rememberedLine";

afterEach(() => localStorage.clear());

describe("maskListUrl", () => {
  it.each([
    ["password and user", "http://p.test/get.php?username=ana&password=s3cret&type=m3u", "http://p.test/get.php?username=ana&password=***&type=m3u"],
    ["a token at the end", "http://p.test/player_api.php?username=ana&token=abc", "http://p.test/player_api.php?username=ana&token=***"],
    ["keys in any case", "http://p.test/x?PassWord=a&PASS=b&Token=c", "http://p.test/x?PassWord=***&PASS=***&Token=***"],
    ["an empty value", "http://p.test/x?password=&u=1", "http://p.test/x?password=***&u=1"],
    ["a password before the host", "http://ana:s3cret@p.test/list.m3u", "http://ana:***@p.test/list.m3u"],
    // nothing secret: unchanged
    ["a plain list", "http://p.test/list.m3u?user=ana", "http://p.test/list.m3u?user=ana"],
    ["a key that only looks alike", "http://p.test/x?passport=1", "http://p.test/x?passport=1"],
  ])("hides %s", (_label, url, masked) => {
    expect(maskListUrl(url)).toBe(masked);
  });
});

describe("window.__DIAG", () => {
  it("lists every line with secrets masked, the user kept and the remembered id read when called", () => {
    const xc = toLine({ id: 5, name: "Acasă", url: "http://p.test:8080/get.php?username=ana&password=s3cret", type: "xc", protected: false });
    const tok = toLine({ id: 6, name: "Token", url: "http://p.test/get.php?username=bob&token=t0k", type: "xc", protected: true });
    const m3u = toLine({ id: 7, name: "Liste", url: "http://l.test/a.m3u?pass=x", type: "m3u", protected: false });
    installDiagnostics([xc, tok, m3u], tok);
    localStorage.setItem(SAVED_LINE_KEY, "6");

    const diag = (window as unknown as { __DIAG: () => Diagnostics }).__DIAG();

    expect(diag.liniaSalvata).toBe("6");
    expect(diag.activa?.id).toBe(6);
    expect(diag.toate).toEqual([
      {
        id: 5, nume: "Acasă", tipDeclarat: "xc", interpretatCa: "xc",
        url: "http://p.test:8080/get.php?username=ana&password=***",
        baseUrl: "http://p.test:8080/", username: "ana", areParola: true, areToken: false,
      },
      {
        id: 6, nume: "Token", tipDeclarat: "xc", interpretatCa: "xc",
        url: "http://p.test/get.php?username=bob&token=***",
        baseUrl: "http://p.test/", username: "bob", areParola: false, areToken: true,
      },
      { id: 7, nume: "Liste", tipDeclarat: "m3u", interpretatCa: "m3u", url: "http://l.test/a.m3u?pass=***" },
    ]);
    expect(JSON.stringify(diag)).not.toMatch(/s3cret|t0k/);
  });
});
