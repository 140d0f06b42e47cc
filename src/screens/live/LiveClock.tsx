import { useEffect, useState } from "react";

/** Minutes change seldom; reading the clock twice a minute is enough. */
export const LIVE_CLOCK_MS = 30_000;

const two = (n: number) => String(n).padStart(2, "0");

export function clockText(now: Date): string {
  return `${two(now.getHours())}:${two(now.getMinutes())}`;
}

/** The local time, hours and minutes. */
export function LiveClock() {
  const [text, setText] = useState(() => clockText(new Date()));
  useEffect(() => {
    const timer = setInterval(() => setText(clockText(new Date())), LIVE_CLOCK_MS);
    return () => clearInterval(timer);
  }, []);
  return <span className="clock mono">{text}</span>;
}
