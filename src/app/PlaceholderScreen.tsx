import { useEffect } from "react";
import { useI18n, type TextKey } from "../core/i18n";
import { useBackHandler } from "../platform/backHandlers";
import { focusFirst } from "../platform/navigation";
import { EmptyState } from "../ui/shared/EmptyState";

export const PLACEHOLDER_FOCUS_MS = 60;

export interface PlaceholderScreenProps {
  /** Names the screen in data attributes, for the screen that will replace this one. */
  route: string;
  title: TextKey;
  onBack: () => void;
  /** Extra data attributes, e.g. the Settings section asked for. */
  data?: Readonly<Record<`data-${string}`, string>>;
}

/** A full screen that is not available yet: its title, a note saying so, and a way back. */
export function PlaceholderScreen({ route, title, onBack, data }: PlaceholderScreenProps) {
  const { t } = useI18n();
  useBackHandler(() => {
    onBack();
    return true;
  });
  useEffect(() => {
    const timer = setTimeout(focusFirst, PLACEHOLDER_FOCUS_MS);
    return () => clearTimeout(timer);
  }, []);
  return (
    <div className="screen" data-route={route} {...data}>
      <div className="topbar">
        <span className="title">{t(title)}</span>
        <button type="button" className="btn" data-sn="" data-sn-autofocus="" onClick={() => onBack()}>
          {t("back")}
        </button>
      </div>
      <div className="fill center">
        <EmptyState icon="info" title={t("soon")} />
      </div>
    </div>
  );
}
