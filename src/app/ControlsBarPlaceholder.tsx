import { useI18n } from "../core/i18n";

/** Stands in for the controls bar window until that view exists. */
export function ControlsBarPlaceholder() {
  const { t } = useI18n();
  return (
    <div className="row center" data-controls-bar-placeholder="" style={{ position: "fixed", inset: 0 }}>
      <span className="muted">{t("soon")}</span>
    </div>
  );
}
