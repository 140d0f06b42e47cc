import { useI18n } from "../../core/i18n";

export interface SpinnerProps {
  /** Width and height in px; without it the style sheet's 38 px look applies. */
  size?: number;
}

/** Border width of a spinner of `size` px: thin spinners keep a visible ring. */
export function spinnerBorderPx(size: number): number {
  return Math.max(2, Math.round(size / 9));
}

export function Spinner({ size }: SpinnerProps) {
  const { t } = useI18n();
  const style = size === undefined ? undefined : { width: size, height: size, borderWidth: spinnerBorderPx(size) };
  return <div className="spinner" role="progressbar" aria-label={t("loading")} style={style} />;
}
