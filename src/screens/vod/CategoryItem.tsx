import { memo } from "react";
import { useI18n } from "../../core/i18n";
import { splitNameTag } from "../../core/names";
import { CONTINUE_MARK, LOCK_MARK } from "./selectors";

export interface CategoryItemProps {
  name: string;
  active: boolean;
  locked: boolean;
  onClick: () => void;
  /** The entry's category id, for tests and for finding the entry again. */
  dataId?: string;
}

/** The label and the mark of an entry: a leading "▶ " or "🔒 " is shown apart from the cleaned label. */
export function entryParts(name: string): { mark: string; label: string; tag?: string } {
  const mark = [CONTINUE_MARK, LOCK_MARK].find((m) => name.startsWith(m)) ?? "";
  const { label, tag } = splitNameTag(name.slice(mark.length));
  return tag === undefined ? { mark, label } : { mark, label, tag };
}

/** Height of one entry; the column renders only the entries in view. */
export const CATEGORY_ROW_PX = 52;

export const CategoryItem = memo(function CategoryItem({ name, active, locked, onClick, dataId }: CategoryItemProps) {
  const { t } = useI18n();
  const { mark, label, tag } = entryParts(name);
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
