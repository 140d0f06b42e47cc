import { useEffect, useId, useRef, useState } from "react";
import { useI18n } from "../i18n";
import { pushBackHandler } from "../../platform/backHandlers";
import { pushFocusScope } from "../../platform/focusScopes";
import { focusFirst } from "../../platform/navigation";
import { PinPad } from "./PinPad";
import { lockoutLeftMs, recordRightPin, recordWrongPin } from "./pinLockout";

export interface PinDialogProps {
  title: string;
  /** Without it the caller checks the PIN itself (a portal playlist PIN). */
  verify?: (pin: string) => Promise<boolean>;
  onSuccess: (pin: string) => void;
  onCancel: () => void;
  /**
   * Whose PIN this is; wrong entries and lock-outs are counted per subject.
   * Only a dialog that verifies has one: a PIN it merely collects (a new
   * PIN, a playlist PIN the portal checks) never meets a lock-out, so that
   * someone else's lock-out cannot swallow it.
   */
  subject?: string;
  /** Said in the error line until the dialog has its own to say (a mismatch the caller found). */
  notice?: string;
}

export const PARENTAL_PIN_SUBJECT = "parental";
/** Lets the dialog's buttons exist before the first focus is placed. */
const FIRST_FOCUS_DELAY_MS = 50;
const TICK_MS = 1000;

type Shown = { kind: "none" } | { kind: "wrong" } | { kind: "wait" };

export function PinDialog({ title, verify, onSuccess, onCancel, subject = PARENTAL_PIN_SUBJECT, notice }: PinDialogProps) {
  const { t } = useI18n();
  const titleId = useId();
  const panel = useRef<HTMLDivElement>(null);
  const latest = useRef({ onSuccess, onCancel, verify, subject });
  latest.current = { onSuccess, onCancel, verify, subject };
  const checking = useRef(false);
  const mounted = useRef(true);

  // A lock-out started by an earlier opening of the dialog still holds.
  const [leftMs, setLeftMs] = useState(() => (verify ? lockoutLeftMs(subject) : 0));
  const [shown, setShown] = useState<Shown>(() => (leftMs > 0 ? { kind: "wait" } : { kind: "none" }));
  const locked = leftMs > 0;

  useEffect(() => {
    mounted.current = true;
    const popBack = pushBackHandler(() => {
      latest.current.onCancel();
      return true;
    });
    const popScope = pushFocusScope(panel.current);
    const timer = setTimeout(focusFirst, FIRST_FOCUS_DELAY_MS);
    return () => {
      mounted.current = false;
      clearTimeout(timer);
      popScope();
      popBack();
    };
  }, []);

  useEffect(() => {
    if (leftMs <= 0) return;
    // Tick on the whole seconds before the lock-out's end, so the shown count
    // reaches 0 exactly when typing is allowed again.
    const timer = setTimeout(() => {
      const left = lockoutLeftMs(latest.current.subject);
      setLeftMs(left);
      if (left === 0) setShown({ kind: "none" });
    }, leftMs % TICK_MS || TICK_MS);
    return () => clearTimeout(timer);
  }, [leftMs]);

  const complete = async (pin: string) => {
    const { verify: check, subject: who } = latest.current;
    if (checking.current) return;
    if (!check) {
      setShown({ kind: "none" });
      latest.current.onSuccess(pin);
      return;
    }
    if (lockoutLeftMs(who) > 0) return;
    checking.current = true;
    let ok: boolean;
    try {
      ok = await check(pin);
    } catch {
      // A failed check is no wrong entry: wait for the next one.
      return;
    } finally {
      checking.current = false;
    }
    if (ok) {
      recordRightPin(who);
      if (!mounted.current) return;
      setShown({ kind: "none" });
      latest.current.onSuccess(pin);
      return;
    }
    // Counted even when the dialog was closed meanwhile.
    const ms = recordWrongPin(who);
    if (!mounted.current) return;
    setLeftMs(ms);
    setShown(ms > 0 ? { kind: "wait" } : { kind: "wrong" });
  };

  const error =
    shown.kind === "wait" && locked
      ? t("pin_wait", { s: Math.ceil(leftMs / 1000) })
      : shown.kind === "wrong"
        ? t("wrong_pin")
        : notice;

  return (
    <div
      style={{
        position: "fixed",
        inset: 0,
        zIndex: 60,
        background: "rgba(11,15,18,0.96)",
        display: "flex",
        alignItems: "center",
        justifyContent: "center",
      }}
    >
      <div
        ref={panel}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        style={{
          background: "var(--panel)",
          border: "1px solid var(--line)",
          borderRadius: 20,
          padding: "32px 40px",
        }}
      >
        <PinPad title={title} titleId={titleId} error={error} onComplete={(pin) => void complete(pin)} onCancel={onCancel} locked={locked} />
      </div>
    </div>
  );
}
