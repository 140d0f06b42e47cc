// Focus comes back to a row through one of its data- attributes once the row
// has been drawn anew; a value may hold quotes, backslashes or anything else
// a panel sends.

function escapeCss(value: string): string {
  return typeof CSS !== "undefined" && typeof CSS.escape === "function" ? CSS.escape(value) : value.replace(/["\\]/g, "\\$&");
}

/** A selector for the elements whose attribute `name` is `value`. */
export function attributeSelector(name: string, value: string | number): string {
  return `[${name}="${escapeCss(String(value))}"]`;
}
