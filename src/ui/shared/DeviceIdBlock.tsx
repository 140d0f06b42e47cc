import { getDeviceKey, getMacId } from "../../core/device/deviceIdentity";

const LABEL = { fontSize: "0.8rem" } as const;
const VALUE = { fontWeight: 700, fontSize: "1.4rem" } as const;

/** The two values the user types into the portal to attach a playlist. */
export function DeviceIdBlock() {
  return (
    <div className="col gap-s" style={{ alignItems: "center" }}>
      <div className="row gap" style={{ alignItems: "baseline" }}>
        <span className="muted" style={LABEL}>
          MAC
        </span>
        <span className="mono" style={VALUE} data-device-mac="">
          {getMacId().toUpperCase()}
        </span>
      </div>
      <div className="row gap" style={{ alignItems: "baseline" }}>
        <span className="muted" style={LABEL}>
          KEY
        </span>
        <span className="mono green" style={VALUE} data-device-key="">
          {getDeviceKey()}
        </span>
      </div>
    </div>
  );
}
