import { Component, useEffect, useRef, type ErrorInfo, type ReactNode } from "react";
import { currentLanguage, translate } from "../core/i18n";

/** Enough to recognise the failure without pushing the button off screen. */
export const FATAL_MESSAGE_CHARS = 200;

function asText(error: unknown): string {
  const message = (error as { message?: unknown } | null | undefined)?.message;
  if (typeof message === "string" && message !== "") return message;
  try {
    return String(error);
  } catch {
    // an object without a usable toString
    return Object.prototype.toString.call(error);
  }
}

/** The shown message: whole code points, so a cut never leaves half an emoji. */
export function fatalMessage(error: unknown): string {
  const chars = Array.from(asText(error));
  return chars.length > FATAL_MESSAGE_CHARS ? chars.slice(0, FATAL_MESSAGE_CHARS).join("") : chars.join("");
}

function FatalView({ error }: { error: unknown }) {
  const button = useRef<HTMLButtonElement>(null);
  useEffect(() => button.current?.focus(), []);
  // The language hook may be what failed; read the texts directly.
  const lang = currentLanguage();
  return (
    <div className="screen col center gap" role="alert" style={{ textAlign: "center" }}>
      <h1 style={{ fontSize: "1.6rem", fontWeight: 700 }}>{translate(lang, "fatal_title")}</h1>
      <div className="muted" style={{ fontSize: "0.95rem" }}>
        {translate(lang, "fatal_hint")}
      </div>
      <div className="mono muted" data-fatal-message="" style={{ fontSize: "0.75rem", maxWidth: "100%", overflowWrap: "anywhere", wordBreak: "break-word" }}>
        {fatalMessage(error)}
      </div>
      <button ref={button} type="button" className="btn primary" data-sn="" data-sn-autofocus="" onClick={() => window.location.reload()}>
        {translate(lang, "fatal_restart")}
      </button>
    </div>
  );
}

interface ErrorBoundaryState {
  failed: boolean;
  error: unknown;
}

/** Replaces a view tree that failed to render by a restart screen. */
export class ErrorBoundary extends Component<{ children?: ReactNode }, ErrorBoundaryState> {
  state: ErrorBoundaryState = { failed: false, error: null };

  static getDerivedStateFromError(error: unknown): ErrorBoundaryState {
    return { failed: true, error };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error("[fatal]", error, info.componentStack);
  }

  render() {
    return this.state.failed ? <FatalView error={this.state.error} /> : this.props.children;
  }
}
