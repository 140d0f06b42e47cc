import { useEffect, useMemo, useState, useSyncExternalStore } from "react";
import { createDeviceController, type DeviceState } from "./deviceController";

/** The device's registration, lines and current line; used once, by the application root. */
export function useDevice(): DeviceState {
  const [controller] = useState(createDeviceController);
  const snapshot = useSyncExternalStore(controller.subscribe, controller.getSnapshot, controller.getSnapshot);
  useEffect(() => {
    controller.start();
    return () => controller.stop();
  }, [controller]);
  return useMemo(() => ({ ...snapshot, setLine: controller.setLine, reload: controller.reload }), [snapshot, controller]);
}
