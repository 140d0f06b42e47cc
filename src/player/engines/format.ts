import type { EngineStats, PlaybackPosition } from "./types";

export function emptyStats(): EngineStats {
  return { resolution: "", bitrate: "", net: "" };
}

export function resolutionText(width: number, height: number): string {
  return width > 0 && height > 0 ? `${width}x${height}` : "";
}

/** The element's picture size, or "" before the first frame. */
export function elementResolution(video: HTMLVideoElement): string {
  return resolutionText(video.videoWidth || 0, video.videoHeight || 0);
}

export function bitrateText(bitsPerSecond: number | undefined | null): string {
  const v = Number(bitsPerSecond);
  if (!Number.isFinite(v) || v <= 0) return "";
  if (v >= 1_000_000) return (v / 1_000_000).toFixed(1) + " Mbps";
  return Math.round(v / 1_000) + " Kbps";
}

export function netText(bitsPerSecond: number | undefined | null): string {
  const v = Number(bitsPerSecond);
  if (!Number.isFinite(v) || v === 0) return "";
  return (v / 1_000_000).toFixed(1) + " Mb/s";
}

export function elementPosition(video: HTMLVideoElement): PlaybackPosition {
  const position = Number(video.currentTime) || 0;
  const d = Number(video.duration);
  return { position, duration: Number.isFinite(d) && d > 0 ? d : 0 };
}
