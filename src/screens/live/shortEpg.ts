// The few programmes shown beside the preview: what is on now and next.
import { Catalogue } from "../../core/catalogue";
import { decodeBase64Utf8 } from "../../core/m3u";
import { XtreamApi, type EpgListing, type XtreamSession } from "../../core/xtream";

export interface ShortEpgRow {
  /** "HH:MM - HH:MM", or empty when the times are unknown. */
  time: string;
  title: string;
}

/** The panel's short guide asks for this many programmes. */
export const SHORT_EPG_LIMIT = 10;
/** Programmes kept from the full table when the short guide is empty. */
export const FALLBACK_ROWS = 8;

/**
 * "HH:MM - HH:MM" from two "YYYY-MM-DD HH:MM:SS" texts, as written, in the
 * panel's own time zone; empty when the start is too short to hold a time.
 */
export function epgTimeRange(start: string, end: string): string {
  const part = (text: string) => (text.length >= 16 ? text.slice(11, 16) : "");
  const from = part(start);
  return from === "" ? "" : `${from} - ${part(end)}`;
}

const two = (n: number) => String(n).padStart(2, "0");

/** Hours and minutes of a Unix time on the device's clock. */
export function localHhMm(unixSeconds: number): string {
  const d = new Date(unixSeconds * 1000);
  return `${two(d.getHours())}:${two(d.getMinutes())}`;
}

/**
 * The time of one programme. Panels write the texts in their own time zone,
 * which is rarely the viewer's; the timestamps are absolute, so they are
 * used whenever both are there, shown on the device's clock.
 */
export function listingTime(listing: EpgListing): string {
  const from = listing.start_timestamp;
  const to = listing.stop_timestamp;
  if (from > 0 && to > 0) return `${localHhMm(from)} - ${localHhMm(to)}`;
  return epgTimeRange(listing.start, listing.end);
}

export function toRow(listing: EpgListing): ShortEpgRow {
  return { time: listingTime(listing), title: decodeBase64Utf8(listing.title) };
}

/** Programmes of the full table that have not ended at `nowSeconds`, the first few. */
export function upcoming(listings: readonly EpgListing[], nowSeconds: number): EpgListing[] {
  return listings.filter((l) => l.stop_timestamp > nowSeconds).slice(0, FALLBACK_ROWS);
}

/**
 * The short guide of a channel: the panel's short EPG, else what has not
 * ended yet of the channel's full table. Any failure gives no rows.
 */
export async function loadShortEpg(session: XtreamSession, sid: number): Promise<ShortEpgRow[]> {
  try {
    const short = await XtreamApi.shortEpg(session, sid, SHORT_EPG_LIMIT);
    if (short.epg_listings.length > 0) return short.epg_listings.map(toRow);
    const askedAt = Math.floor(Date.now() / 1000);
    const table = await Catalogue.epg(session, sid);
    return upcoming(table.epg_listings, askedAt).map(toRow);
  } catch {
    return [];
  }
}
