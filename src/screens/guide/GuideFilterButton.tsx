import { memo } from "react";

export interface GuideFilterButtonProps {
  label: string;
  /** A country code shown as a chip before the label. */
  tag?: string;
  /** The accessible label, when it differs from the text. */
  spoken?: string;
  active: boolean;
  onClick: () => void;
  autofocus?: boolean;
  /** Its place in the bar, which windows its buttons. */
  index?: number;
}

/** One filter of the guide's bar: "all" or a category. */
export const GuideFilterButton = memo(function GuideFilterButton({ label, tag, spoken, active, onClick, autofocus = false, index }: GuideFilterButtonProps) {
  return (
    <button
      type="button"
      data-sn=""
      data-sn-autofocus={autofocus ? "" : undefined}
      data-filter-index={index}
      aria-pressed={active}
      aria-label={spoken ?? label}
      className={active ? "btn primary" : "btn"}
      onClick={onClick}
      style={{ width: "100%", whiteSpace: "nowrap", overflow: "hidden", textOverflow: "ellipsis", padding: "8px 16px", fontSize: "0.7rem" }}
    >
      {tag ? <span className="cat-tag">{tag}</span> : null}
      {label}
    </button>
  );
});
