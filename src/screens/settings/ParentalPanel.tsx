import { useEffect, useRef, useState } from "react";
import { currentLanguage, translate, useI18n } from "../../core/i18n";
import { NewPinDialog, PinDialog, setParentalEnabled, setPin, useParental, verifyPin } from "../../core/parental";
import { toast } from "../../core/stores/toasts";
import { refocusRow } from "./focusRow";
import { SettingsHint, SettingsRow, SettingsSection } from "./SettingsRow";

/** none → disable → none; none → change (current PIN) → change (new PIN twice) → none. */
type Dialog = null | { kind: "disable" } | { kind: "change"; verified: boolean };

const SWITCH_ROW = "parental";
const CHANGE_ROW = "changePin";

export function ParentalPanel() {
  const { t } = useI18n();
  const parental = useParental();
  const [dialog, setDialog] = useState<Dialog>(null);
  const cancelRefocus = useRef<() => void>(() => undefined);
  useEffect(() => () => cancelRefocus.current(), []);

  const close = (row: string) => {
    setDialog(null);
    cancelRefocus.current();
    cancelRefocus.current = refocusRow(row);
  };

  const onSwitch = () => {
    if (parental.enabled) {
      setDialog({ kind: "disable" });
      return;
    }
    // Turning the protection on never needs the PIN.
    setParentalEnabled({ enabled: true });
    toast(`${t("parental_control")}: ${t("on")}`, "success");
  };

  const saveNewPin = (pin: string) => {
    close(CHANGE_ROW);
    // Said once the PIN is stored: a PIN that could not be saved is not the
    // PIN in force, and saying "changed" would lock the user out.
    setPin(pin).then(
      () => {
        setParentalEnabled({ enabled: true });
        toast(translate(currentLanguage(), "change_pin"), "success");
      },
      () => toast(translate(currentLanguage(), "pin_not_saved"), "error"),
    );
  };

  let shown = null;
  if (dialog?.kind === "disable") {
    shown = (
      <PinDialog
        title={t("enter_pin")}
        verify={verifyPin}
        onSuccess={() => {
          setParentalEnabled({ enabled: false });
          close(SWITCH_ROW);
          toast(`${t("parental_control")}: ${t("off")}`, "info");
        }}
        onCancel={() => close(SWITCH_ROW)}
      />
    );
  } else if (dialog?.kind === "change" && !dialog.verified) {
    shown = <PinDialog title={t("enter_pin")} verify={verifyPin} onSuccess={() => setDialog({ kind: "change", verified: true })} onCancel={() => close(CHANGE_ROW)} />;
  } else if (dialog?.kind === "change") {
    shown = <NewPinDialog onSuccess={saveNewPin} onCancel={() => close(CHANGE_ROW)} />;
  }

  return (
    <SettingsSection title={t("parental_control")}>
      <SettingsRow rowId={SWITCH_ROW} label={t("parental_control")} value={t(parental.enabled ? "on" : "off")} danger={!parental.enabled} onClick={onSwitch} />
      <SettingsRow rowId={CHANGE_ROW} label={t("change_pin")} value="›" onClick={() => setDialog({ kind: "change", verified: false })} />
      {parental.enabled && parental.isDefaultPin ? <SettingsHint>{t("pin_still_default")}</SettingsHint> : null}
      {shown}
    </SettingsSection>
  );
}
