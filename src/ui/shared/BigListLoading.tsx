import { useEffect, useState } from "react";
import { useI18n, type TextKey } from "../../core/i18n";
import { Spinner } from "./widgetStandIns";

export const BIG_LIST_TICK_MS = 500;
/** Past this a plain "loading" reads as stuck: say the list is large. */
export const BIG_LIST_AFTER_MS = 3000;
export const PATIENCE_AFTER_MS = 8000;

export function bigListTextKey(elapsedMs: number): TextKey {
  if (elapsedMs >= PATIENCE_AFTER_MS) return "load_patience";
  if (elapsedMs >= BIG_LIST_AFTER_MS) return "load_big_list";
  return "loading";
}

/** The loading view of long lists; its text grows more reassuring with time. */
export function BigListLoading() {
  const { t } = useI18n();
  const [elapsed, setElapsed] = useState(0);

  useEffect(() => {
    // Measured against the clock: a busy TV delays timer ticks.
    const started = Date.now();
    const timer = setInterval(() => {
      const now = Date.now() - started;
      setElapsed(now);
      if (now >= PATIENCE_AFTER_MS) clearInterval(timer); // the last text change
    }, BIG_LIST_TICK_MS);
    return () => clearInterval(timer);
  }, []);

  return (
    <div className="col center gap" role="status" aria-live="polite">
      <Spinner />
      <div className="muted" style={{ fontSize: "0.9rem", textAlign: "center", maxWidth: "80%" }}>
        {t(bigListTextKey(elapsed))}
      </div>
    </div>
  );
}
