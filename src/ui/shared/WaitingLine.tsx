import { Spinner } from "./Spinner";

export const WAITING_SPINNER_PX = 22;

export function WaitingLine({ text }: { text: string }) {
  return (
    <div className="col center gap-s">
      <Spinner size={WAITING_SPINNER_PX} />
      <div className="muted" style={{ fontSize: "0.8rem" }}>
        {text}
      </div>
    </div>
  );
}
