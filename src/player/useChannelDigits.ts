import { useCallback, useEffect, useRef, useState } from "react";
import { currentLanguage, translate } from "../core/i18n";
import { toast } from "../core/stores/toasts";

/** After the last digit the typed number is taken. */
export const CHANNEL_ENTRY_MS = 1_800;
export const CHANNEL_DIGITS_MAX = 4;

export interface ChannelDigits {
  /** What the badge shows; empty when nothing is being typed. */
  typed: string;
  press(digit: number): void;
}

/**
 * Typing a channel's number on the remote: after a pause the number picks
 * item n − 1 of the queue. The pending pick dies with the player, so it can
 * neither toast nor switch channels in the screen behind after closing.
 */
export function useChannelDigits(queueLength: number, goTo: (index: number) => void): ChannelDigits {
  const [typed, setTyped] = useState("");
  const typedNow = useRef("");
  const timer = useRef<ReturnType<typeof setTimeout>>();
  const latest = useRef({ queueLength, goTo });
  latest.current = { queueLength, goTo };

  useEffect(() => () => clearTimeout(timer.current), []);

  const press = useCallback((digit: number) => {
    typedNow.current = (typedNow.current + String(digit)).slice(0, CHANNEL_DIGITS_MAX);
    setTyped(typedNow.current);
    clearTimeout(timer.current);
    timer.current = setTimeout(() => {
      const n = parseInt(typedNow.current, 10);
      typedNow.current = "";
      setTyped("");
      const { queueLength: total, goTo: pick } = latest.current;
      if (n >= 1 && n <= total) pick(n - 1);
      else toast(translate(currentLanguage(), "channel_out_of_range", { n, total }), "info");
    }, CHANNEL_ENTRY_MS);
  }, []);

  return { typed, press };
}
