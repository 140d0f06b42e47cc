import { useEffect, useState } from "react";
import type { DeviceState } from "../../core/device/deviceController";
import { useI18n } from "../../core/i18n";
import { PORTAL_BASE_URL } from "../../core/net/constants";
import { pushBackHandler } from "../../platform/backHandlers";
import { focusFirst } from "../../platform/navigation";
import { exitApp } from "../../platform/platformHooks";
import { DeviceIdBlock } from "../shared/DeviceIdBlock";
import { DisclaimerNote } from "../shared/DisclaimerNote";
import { ExitDialog } from "../shared/ExitDialog";
import { QrCode, withoutScheme } from "../shared/QrCode";
import { Spinner } from "../shared/Spinner";
import { WaitingLine } from "../shared/WaitingLine";

/** Lets the phase view be laid out before the first focus is placed. */
export const ONBOARDING_FOCUS_MS = 60;
export const PORTAL_QR_PX = 200;

export interface OnboardingScreenProps {
  device: Pick<DeviceState, "phase" | "error" | "reload">;
}

function PhaseView({ device }: OnboardingScreenProps) {
  const { t } = useI18n();
  switch (device.phase) {
    case "loading":
      return (
        <div className="col center gap" role="status">
          <Spinner />
          <div className="muted">{t("preparing")}</div>
        </div>
      );
    case "error":
      return (
        <div className="col center gap" role="alert">
          <div className="danger">{t("cannot_reach_server")}</div>
          <div className="muted" style={{ fontSize: "0.8rem" }}>
            {device.error}
          </div>
          <button type="button" className="btn primary" data-sn="" data-sn-autofocus="" onClick={() => device.reload()}>
            {t("retry")}
          </button>
        </div>
      );
    case "need_playlist":
      return (
        <div className="col center gap">
          <div className="muted" style={{ textAlign: "center", lineHeight: 1.5 }}>
            {t("add_list_hint")}
          </div>
          <QrCode text={PORTAL_BASE_URL} size={PORTAL_QR_PX} />
          <div className="mono green">{withoutScheme(PORTAL_BASE_URL)}</div>
          <WaitingLine text={t("waiting_for_list")} />
          <button type="button" className="btn" data-sn="" data-sn-autofocus="" onClick={() => device.reload()}>
            {t("added_refresh")}
          </button>
        </div>
      );
    default:
      return null;
  }
}

/** What the user sees until the device has a playlist to play. */
export function OnboardingScreen({ device }: OnboardingScreenProps) {
  const [exitShown, setExitShown] = useState(false);

  // Pushed again at each phase change, so the newest view's handler is asked
  // first; Back and Exit both toggle the dialog.
  useEffect(() => {
    const pop = pushBackHandler(() => {
      setExitShown((shown) => !shown);
      return true;
    });
    const timer = setTimeout(focusFirst, ONBOARDING_FOCUS_MS);
    return () => {
      clearTimeout(timer);
      pop();
    };
  }, [device.phase]);

  return (
    <div className="screen center">
      <div className="card col gap-l" style={{ width: 560, maxWidth: "90%", alignItems: "center", padding: 32 }}>
        <div className="brand" style={{ fontSize: "1.5rem" }}>
          Velora<span className="dot"> Player</span>
        </div>
        <DeviceIdBlock />
        <PhaseView device={device} />
      </div>
      <DisclaimerNote />
      {exitShown ? <ExitDialog onExit={exitApp} onCancel={() => setExitShown(false)} /> : null}
    </div>
  );
}
