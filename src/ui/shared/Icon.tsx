import { ICON_SHAPES, drawShapes } from "./icons";

export interface IconProps {
  name: string;
  size?: number;
}

/** A line icon in the current text colour; an unknown name draws an empty square of the same size. */
export function Icon({ name, size = 52 }: IconProps) {
  const shapes = Object.prototype.hasOwnProperty.call(ICON_SHAPES, name) ? ICON_SHAPES[name] : [];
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
      strokeLinecap="round"
      strokeLinejoin="round"
    >
      {drawShapes(shapes)}
    </svg>
  );
}
