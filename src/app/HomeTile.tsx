import { Icon } from "../ui/shared/Icon";

export interface HomeTileProps {
  label: string;
  icon: string;
  disabled?: boolean;
  autofocus?: boolean;
  onClick: () => void;
}

const TILE_MARGIN_PX = 14;

/**
 * A big menu tile. A disabled one is out of navigation (no data-sn), out of
 * the tab order and ignores the pointer, so nothing can open it.
 */
export function HomeTile({ label, icon, disabled = false, autofocus = false, onClick }: HomeTileProps) {
  return (
    <div
      role="button"
      className={"tile fill center glow-bloom" + (disabled ? " disabled" : "")}
      data-sn={disabled ? undefined : ""}
      data-sn-autofocus={autofocus && !disabled ? "" : undefined}
      aria-label={label}
      aria-disabled={disabled ? "true" : undefined}
      tabIndex={disabled ? -1 : 0}
      style={{ margin: TILE_MARGIN_PX }}
      onClick={disabled ? undefined : () => onClick()}
    >
      <div className="col center gap">
        <Icon name={icon} size={52} />
        <div style={{ fontSize: "1.1rem", fontWeight: 500 }}>{label}</div>
      </div>
    </div>
  );
}

export interface HomeSmallTileProps {
  label: string;
  icon: string;
  onClick: () => void;
}

export function HomeSmallTile({ label, icon, onClick }: HomeSmallTileProps) {
  return (
    <div
      role="button"
      className="tile fill row gap"
      data-sn=""
      aria-label={label}
      tabIndex={0}
      style={{ padding: "0 20px", margin: TILE_MARGIN_PX, alignItems: "center" }}
      onClick={() => onClick()}
    >
      <Icon name={icon} size={24} />
      <span style={{ fontSize: "0.95rem" }}>{label}</span>
    </div>
  );
}
