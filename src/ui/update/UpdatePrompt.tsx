import { useEffect, useId, useRef, useState, useSyncExternalStore } from "react";
import { useI18n } from "../../core/i18n";
import { appNative, type UpdateInfo } from "../../core/net/bridge";
import { pushBackHandler } from "../../platform/backHandlers";
import { dialogHoldsFocus, pushFocusScope, subscribeFocusScopes } from "../../platform/focusScopes";
import { focusFirst } from "../../platform/navigation";
import { exitApp } from "../../platform/platformHooks";
import { rememberInstalled, wasInstalled } from "./installedRelease";

/** Lets the dialog's buttons be laid out before the first focus is placed. */
const UPDATE_FOCUS_MS = 30;

export type UpdateToastKind = "success" | "error";

export interface UpdatePromptProps {
  /** A check runs at mount and whenever this changes; only checks asked with a value above 0 report their outcome. */
  manualTrigger: number;
  onToast: (text: string, kind: UpdateToastKind) => void;
}

/**
 * closed → offered → installing → installed; Later closes, a failed install
 * returns to offered.
 */
export type UpdatePhase =
  | { kind: "closed" }
  | { kind: "offered"; info: UpdateInfo }
  | { kind: "installing"; info: UpdateInfo; progress: number }
  | { kind: "installed"; info: UpdateInfo };

const CLOSED: UpdatePhase = { kind: "closed" };

function isUpdateInfo(value: unknown): value is UpdateInfo {
  return typeof value === "object" && value !== null && typeof (value as UpdateInfo).version === "string";
}

/** A reported percentage as the bar shows it: a whole number from 0 to 100. */
export function shownPercent(value: unknown): number | null {
  const n = typeof value === "number" ? value : Number(value);
  if (!Number.isFinite(n)) return null;
  return Math.min(100, Math.max(0, Math.floor(n)));
}

/**
 * Offers a newer release when the host knows one, and installs it through
 * the host with the download's progress. Outside the desktop host there is
 * no bridge and it never opens.
 */
export function UpdatePrompt({ manualTrigger, onToast }: UpdatePromptProps) {
  const { t } = useI18n();
  const titleId = useId();
  const [phase, setPhase] = useState<UpdatePhase>(CLOSED);
  // An answer that offers a release, until the dialog can show it.
  const [arrived, setArrived] = useState<UpdateInfo | null>(null);
  const otherDialog = useSyncExternalStore(subscribeFocusScopes, dialogHoldsFocus, () => false);
  const layer = useRef<HTMLDivElement>(null);
  const toastRef = useRef(onToast);
  toastRef.current = onToast;
  const mounted = useRef(true);
  const installing = useRef(false);
  // What had the focus when the dialog opened gets it back when it closes.
  const opener = useRef<Element | null>(null);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  useEffect(() => {
    const bridge = appNative();
    if (!bridge || typeof bridge.checkUpdate !== "function") return;
    const reported = manualTrigger > 0;
    let wanted = true;
    let answer: Promise<UpdateInfo | null>;
    try {
      answer = Promise.resolve(bridge.checkUpdate());
    } catch (err) {
      answer = Promise.reject(err);
    }
    answer.then(
      (info) => {
        if (!wanted) return;
        if (isUpdateInfo(info) && !wasInstalled(info.version)) {
          setArrived({ version: info.version, notes: typeof info.notes === "string" ? info.notes : "" });
        } else if (reported) {
          toastRef.current(t("up_to_date"), "success");
        }
      },
      () => {
        if (wanted && reported) toastRef.current(t("update_failed"), "error");
      },
    );
    return () => {
      wanted = false;
    };
    // The texts are read when the answer arrives; a language change asks nothing again.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [manualTrigger]);

  // Opened while another dialog holds the focus, the offer would lie beneath
  // it yet take its keys: an OK meant for that dialog's Cancel would start
  // the install. It waits until that dialog has gone.
  useEffect(() => {
    if (!arrived || (phase.kind === "closed" && otherDialog)) return;
    setArrived(null);
    // A download under way, or one just installed, is not replaced by a newer offer.
    setPhase((prev) => (prev.kind === "closed" || prev.kind === "offered" ? { kind: "offered", info: arrived } : prev));
  }, [arrived, phase.kind, otherDialog]);

  const open = phase.kind !== "closed";

  // While open the dialog holds the focus and the Back key: behind it the
  // home screen would open its exit dialog, and an exit in the middle of an
  // install would leave the update half done.
  useEffect(() => {
    if (!open) return;
    opener.current = document.activeElement;
    const popScope = pushFocusScope(layer.current);
    const popBack = pushBackHandler(() => {
      setPhase((prev) => (prev.kind === "installing" ? prev : CLOSED));
      return true;
    });
    return () => {
      popBack();
      popScope();
    };
  }, [open]);

  // Closed again (not unmounted): the focus goes back where it was.
  const wasOpen = useRef(false);
  useEffect(() => {
    if (open) {
      wasOpen.current = true;
      return;
    }
    if (!wasOpen.current) return;
    wasOpen.current = false;
    const back = opener.current;
    opener.current = null;
    // Opened before the screen placed its first focus, the dialog leaves
    // nothing to go back to but the page itself: the screen's first place then.
    if (back instanceof HTMLElement && back.isConnected && back !== document.body) back.focus();
    else focusFirst();
  }, [open]);

  // Each view brings its own buttons: the first focus goes to them anew.
  useEffect(() => {
    if (phase.kind === "closed" || phase.kind === "installing") return;
    const timer = setTimeout(focusFirst, UPDATE_FOCUS_MS);
    return () => clearTimeout(timer);
  }, [phase.kind]);

  const install = () => {
    const bridge = appNative();
    if (!bridge || typeof bridge.installUpdate !== "function" || installing.current) return;
    if (phase.kind !== "offered") return;
    const info = phase.info;
    installing.current = true;
    setPhase({ kind: "installing", info, progress: 0 });
    const onProgress = (value: unknown) => {
      const p = shownPercent(value);
      if (p === null || !mounted.current) return;
      setPhase((prev) => (prev.kind === "installing" ? { ...prev, progress: p } : prev));
    };
    let done: Promise<unknown>;
    try {
      done = Promise.resolve(bridge.installUpdate(onProgress));
    } catch (err) {
      done = Promise.reject(err);
    }
    done.then(
      () => {
        installing.current = false;
        rememberInstalled(info.version);
        // The new version runs from the next start: the dialog says so and
        // offers to quit now. Without a length the host reported no
        // progress at all, yet the download is whole.
        if (mounted.current) setPhase({ kind: "installed", info });
      },
      () => {
        installing.current = false;
        toastRef.current(t("update_failed"), "error");
        if (mounted.current) setPhase({ kind: "offered", info });
      },
    );
  };

  if (phase.kind === "closed") return null;
  const { info } = phase;
  const progress = phase.kind === "installing" ? phase.progress : phase.kind === "installed" ? 100 : 0;
  const v = "v" + info.version;

  let body;
  if (phase.kind === "offered") {
    body = (
      <div className="row gap" style={{ justifyContent: "flex-end", marginTop: 8 }}>
        <button type="button" className="btn" data-sn="" onClick={() => setPhase(CLOSED)}>
          {t("update_later")}
        </button>
        <button type="button" className="btn primary" data-sn="" data-sn-autofocus="" onClick={install}>
          {t("update_now")}
        </button>
      </div>
    );
  } else {
    body = (
      <>
        <div
          role="progressbar"
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={progress}
          aria-label={t("update_downloading")}
          style={{ height: 8, borderRadius: 4, background: "var(--line)", overflow: "hidden" }}
        >
          <div data-update-fill="" style={{ width: `${progress}%`, height: "100%", background: "var(--green)", transition: "width 0.2s linear" }} />
        </div>
        {phase.kind === "installing" ? (
          <div data-update-progress="" aria-live="polite">
            {t("update_downloading")} {progress}%
          </div>
        ) : (
          <>
            <div data-update-progress="" aria-live="polite">
              {t("update_installed", { v })}
            </div>
            <div className="row gap" style={{ justifyContent: "flex-end", marginTop: 8 }}>
              <button type="button" className="btn" data-sn="" onClick={() => setPhase(CLOSED)}>
                {t("update_later")}
              </button>
              <button type="button" className="btn primary" data-sn="" data-sn-autofocus="" onClick={() => exitApp()}>
                {t("update_quit")}
              </button>
            </div>
          </>
        )}
      </>
    );
  }

  return (
    <div
      ref={layer}
      data-update-prompt={phase.kind}
      className="col center"
      style={{ position: "fixed", inset: 0, background: "rgba(4,7,9,0.92)", zIndex: 65 }}
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        className="col gap"
        style={{
          minWidth: 480,
          maxWidth: 720,
          background: "var(--panel-2)",
          border: "1px solid var(--line)",
          borderRadius: 20,
          padding: "32px 40px",
        }}
      >
        <div id={titleId} style={{ fontSize: "1.4rem", fontWeight: 600 }}>
          {t("update_title", { v })}
        </div>
        {info.notes !== "" ? (
          <div className="muted" style={{ whiteSpace: "pre-line", lineHeight: 1.45, fontSize: "0.9rem" }}>
            {info.notes}
          </div>
        ) : null}
        {body}
      </div>
    </div>
  );
}
