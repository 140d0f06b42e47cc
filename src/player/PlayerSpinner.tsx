import { Spinner } from "../ui/shared/Spinner";

/** Centred over the video while the stream starts or stalls. */
export function PlayerSpinner({ text }: { text: string }) {
  return (
    <div role="status" className="col center gap" style={{ position: "fixed", inset: 0, zIndex: 60, pointerEvents: "none" }}>
      <Spinner />
      <div className="muted">{text}</div>
    </div>
  );
}
