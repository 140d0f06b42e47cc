import { memo, useEffect, useLayoutEffect, useRef } from "react";
import { claimSurface, playStream, releaseSurface, stopStream } from "../../player/surface";

export interface PreviewPaneProps {
  /** The stream to show; none stops it. */
  url: string | null;
}

/**
 * The small muted picture of the focused channel: the page's one video
 * element laid over this pane. Handing it to the player on the same address
 * keeps the stream running (the release is deferred by the surface).
 */
export const PreviewPane = memo(function PreviewPane({ url }: PreviewPaneProps) {
  const pane = useRef<HTMLDivElement>(null);
  // One owner token per pane, so a release by an old pane never drops a newer claim.
  const owner = useRef<object>({});

  // Claimed before the first paint, so no frame shows the pane without its picture.
  useLayoutEffect(() => {
    const token = owner.current;
    if (pane.current) claimSurface(token, pane.current, { aspect: "cover", muted: true });
    return () => releaseSurface(token);
  }, []);

  useEffect(() => {
    // Playback errors show nothing here: the pane stays black.
    if (url) playStream(url);
    else stopStream();
  }, [url]);

  return <div ref={pane} data-preview="" style={{ background: "#000" }} />;
});
