// Stand-ins for the shared busy indicator and icon, which belong with the
// other shared widgets. They render the same outer element (class, role,
// label, size) so that the views here and their tests hold; when the real
// `Spinner` and `Icon` land, replace this file's body with re-exports.
import { useI18n } from "../../core/i18n";

export function Spinner({ size }: { size?: number }) {
  const { t } = useI18n();
  const style =
    size === undefined ? undefined : { width: size, height: size, borderWidth: Math.max(2, Math.round(size / 9)) };
  return <div className="spinner" role="progressbar" aria-label={t("loading")} style={style} />;
}

export function Icon({ name, size = 52 }: { name: string; size?: number }) {
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 24 24"
      aria-hidden="true"
      focusable="false"
      data-icon={name}
      fill="none"
      stroke="currentColor"
      strokeWidth={2}
    />
  );
}
