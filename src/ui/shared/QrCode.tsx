import QRCode from "qrcode";
import { useEffect, useRef } from "react";
import { useI18n } from "../../core/i18n";

export const QR_DARK = "#0b0f12";
export const QR_LIGHT = "#e6edf3";

export interface QrCodeProps {
  text: string;
  size?: number;
}

export function withoutScheme(url: string): string {
  return url.replace(/^https?:\/\//i, "");
}

/** A QR code of `text` on a canvas; if it cannot be drawn the canvas stays blank. */
export function QrCode({ text, size = 200 }: QrCodeProps) {
  const { t } = useI18n();
  const canvas = useRef<HTMLCanvasElement>(null);

  useEffect(() => {
    const el = canvas.current;
    if (!el) return;
    // Resizing empties the canvas, so an old code never outlives its text.
    el.width = size;
    el.height = size;
    if (text === "") return;
    QRCode.toCanvas(el, text, { width: size, margin: 1, color: { dark: QR_DARK, light: QR_LIGHT } }).catch(() => undefined);
  }, [text, size]);

  return (
    <div
      role="img"
      aria-label={t("a11y_qr", { url: withoutScheme(text) })}
      style={{ background: QR_LIGHT, padding: 10, borderRadius: 12, lineHeight: 0 }}
    >
      <canvas ref={canvas} width={size} height={size} style={{ width: size, height: size }} aria-hidden="true" />
    </div>
  );
}
