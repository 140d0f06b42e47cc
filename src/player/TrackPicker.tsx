import { useEffect, useRef } from "react";
import { useI18n } from "../core/i18n";
import { useBackHandler } from "../platform/backHandlers";
import { pushFocusScope } from "../platform/focusScopes";
import { focusFirst } from "../platform/navigation";
import type { Track, TrackType } from "./avplay/track";

/** Lets the rows be laid out before the first focus is placed. */
const TRACK_PICKER_FOCUS_MS = 40;

export interface TrackPickerProps {
  tip: TrackType;
  /** The tracks of that type, in list order. */
  piste: readonly Track[];
  /** Called with the chosen track's `index`. */
  onAlege: (index: number) => void;
  /** Closes without a choice. */
  onInchide: () => void;
}

const ROW_BASE = { padding: "12px 16px", borderRadius: 10, marginTop: 4, cursor: "pointer" } as const;

/** The audio or subtitle choice over the playing video. */
export function TrackPicker({ tip, piste, onAlege, onInchide }: TrackPickerProps) {
  const { t } = useI18n();
  const panel = useRef<HTMLDivElement>(null);
  const title = t(tip === "AUDIO" ? "audio_track" : "subtitle_track");

  useBackHandler(() => {
    onInchide();
    return true;
  });

  useEffect(() => {
    const pop = pushFocusScope(panel.current);
    const timer = setTimeout(focusFirst, TRACK_PICKER_FOCUS_MS);
    return () => {
      clearTimeout(timer);
      pop();
    };
  }, []);

  const anyActive = piste.some((p) => p.activa);
  return (
    <div
      ref={panel}
      role="dialog"
      aria-modal="true"
      aria-label={title}
      style={{
        position: "fixed",
        right: 60,
        bottom: 60,
        minWidth: 380,
        maxWidth: 620,
        background: "rgba(11,15,18,0.96)",
        border: "1px solid var(--line)",
        borderRadius: 16,
        padding: "20px 22px",
        zIndex: 60,
      }}
    >
      <div role="heading" aria-level={2} style={{ fontSize: "1.05rem", fontWeight: 600, marginBottom: 12 }}>
        {title}
      </div>
      <div role="listbox" aria-label={title} style={{ maxHeight: 420, overflowY: "auto" }}>
        {piste.map((p, i) => {
          const autofocus = p.activa || (!anyActive && i === 0);
          return (
            <div
              key={`${p.type}-${p.index}`}
              role="option"
              aria-selected={p.activa}
              aria-label={p.label}
              tabIndex={0}
              data-sn=""
              data-sn-autofocus={autofocus ? "" : undefined}
              className="row"
              style={{
                ...ROW_BASE,
                borderLeft: p.activa ? "4px solid var(--green)" : "4px solid transparent",
                background: p.activa ? "var(--panel-2)" : "none",
                color: p.activa ? "var(--green)" : undefined,
                fontWeight: p.activa ? 600 : 400,
              }}
              onClick={() => onAlege(p.index)}
            >
              <span className="fill">{p.label}</span>
              {p.activa ? <span aria-hidden="true">✓</span> : null}
            </div>
          );
        })}
      </div>
    </div>
  );
}
