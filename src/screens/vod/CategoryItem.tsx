import { memo } from "react";
import { useI18n } from "../../core/i18n";

export interface CategoryItemProps {
  /** The category's display name (`categoryTitle`), without its tag. */
  label: string;
  /** A country code shown as a chip. */
  tag?: string;
  /** "▶ " or "🔒 ", shown apart from the label; empty for none. */
  mark: string;
  active: boolean;
  locked: boolean;
  onClick: () => void;
  /** The entry's category id, for tests and for finding the entry again. */
  dataId?: string;
}

/** Height of one entry; the column renders only the entries in view. */
export const CATEGORY_ROW_PX = 52;

export const CategoryItem = memo(function CategoryItem({ label, tag, mark, active, locked, onClick, dataId }: CategoryItemProps) {
  const { t } = useI18n();
  return (
    <div
      role="option"
      aria-selected={active}
      aria-label={locked ? `${label}, ${t("a11y_locked")}` : label}
      tabIndex={-1}
      data-sn=""
      data-sn-autofocus={active ? "" : undefined}
      data-cat={dataId}
      onClick={onClick}
      className="row"
      style={{
        height: CATEGORY_ROW_PX - 4,
        boxSizing: "border-box",
        margin: "2px 0",
        padding: "0 12px",
        borderRadius: 10,
        cursor: "pointer",
        borderLeft: active ? "4px solid var(--green)" : "4px solid transparent",
        background: active ? "var(--panel-2)" : "transparent",
        color: active ? "var(--green)" : "var(--text)",
        fontWeight: active ? 600 : 400,
        whiteSpace: "nowrap",
      }}
    >
      {tag ? <span className="cat-tag">{tag}</span> : null}
      {mark ? <span aria-hidden="true">{mark}</span> : null}
      <span style={{ overflow: "hidden", textOverflow: "ellipsis", minWidth: 0 }}>{label}</span>
    </div>
  );
});
