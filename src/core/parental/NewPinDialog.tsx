import { useState } from "react";
import { useI18n } from "../i18n";
import { PinDialog } from "./PinDialog";

export interface NewPinDialogProps {
  /** Called once the same PIN was typed twice. */
  onSuccess: (pin: string) => void;
  onCancel: () => void;
}

type Step = { kind: "first"; mismatch: boolean } | { kind: "again"; first: string };

/**
 * Collects a new PIN twice. A PIN typed once is one typo away from a
 * lock-out the user cannot undo, so the second entry must repeat the first;
 * when it does not, both are forgotten and the dialog starts over.
 * Nothing is verified here, so there is no lock-out either.
 */
export function NewPinDialog({ onSuccess, onCancel }: NewPinDialogProps) {
  const { t } = useI18n();
  const [step, setStep] = useState<Step>({ kind: "first", mismatch: false });
  // Each step is a dialog of its own: the pad starts empty and the first key
  // takes the focus again.
  if (step.kind === "first") {
    return (
      <PinDialog
        key="first"
        title={t("enter_new_pin")}
        notice={step.mismatch ? t("pin_mismatch") : undefined}
        onSuccess={(pin) => setStep({ kind: "again", first: pin })}
        onCancel={onCancel}
      />
    );
  }
  return (
    <PinDialog
      key="again"
      title={t("confirm_new_pin")}
      onSuccess={(pin) => (pin === step.first ? onSuccess(pin) : setStep({ kind: "first", mismatch: true }))}
      onCancel={onCancel}
    />
  );
}
