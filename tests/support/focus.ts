// What has the focus in a Chromium page, and keys sent to it as a remote
// control sends them.
import type { CDPSession, Page } from "playwright-core";

/** The focused element's accessible label, else its text; null with nothing focused. */
export function focusedName(page: Page): Promise<string | null> {
  return page.evaluate(() => document.activeElement?.getAttribute("aria-label") ?? document.activeElement?.textContent ?? null);
}

/**
 * Waits until the focused element is called `name` (as focusedName reads it,
 * or matching it when a pattern); on a time-out the error says where the
 * focus is instead.
 */
export async function waitForFocus(page: Page, name: string | RegExp, timeout?: number): Promise<void> {
  const wanted = typeof name === "string" ? { text: name } : { re: name.source, flags: name.flags };
  try {
    await page.waitForFunction(
      (n) => {
        const el = document.activeElement;
        const shown = el?.getAttribute("aria-label") ?? el?.textContent ?? "";
        return n.text !== undefined ? shown === n.text : new RegExp(n.re as string, n.flags).test(shown);
      },
      wanted,
      { timeout },
    );
  } catch (err) {
    const at = await page.evaluate(() => document.activeElement?.outerHTML.slice(0, 300) ?? "nothing").catch(() => "a closed page");
    throw new Error(`the focus never reached ${String(name)}; it is on ${at}`, { cause: err });
  }
}

/** A remote key as the TV sends it: a trusted key event with its key code. */
export async function remoteKey(cdp: CDPSession, key: string, code: number): Promise<void> {
  await cdp.send("Input.dispatchKeyEvent", { type: "keyDown", key, windowsVirtualKeyCode: code, nativeVirtualKeyCode: code });
  await cdp.send("Input.dispatchKeyEvent", { type: "keyUp", key, windowsVirtualKeyCode: code, nativeVirtualKeyCode: code });
}
