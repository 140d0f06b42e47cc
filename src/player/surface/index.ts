export {
  claimSurface,
  currentOwner,
  currentStreamUrl,
  dropSurface,
  expandSurface,
  playStream,
  releaseSurface,
  restartStream,
  setSurfaceAspect,
  stopStream,
  surfaceVideo,
  type ClaimOptions,
  type SurfaceAspect,
} from "./videoSurface";
export { onStallState, stallState, STALL_THRESHOLDS, type StallState } from "./stallWatchdog";
