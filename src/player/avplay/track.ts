export type TrackType = "AUDIO" | "TEXT";

/** One audio or subtitle track as the track dialog shows it. */
export interface Track {
  /** What the selection takes back: AVPlay's own index, or the position within the element's list of that type. */
  index: number;
  /** AVPlay lists may also carry its other types, such as "VIDEO". */
  type: TrackType | (string & {});
  language: string;
  label: string;
  activa: boolean;
}

/** Preference values that choose no particular language. */
export const LANG_AUTO = "auto";
export const LANG_OFF = "off";
