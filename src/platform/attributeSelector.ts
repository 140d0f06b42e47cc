// Focus comes back to a row through one of its data- attributes once the row
// has been drawn anew; a value may hold quotes, backslashes, line breaks or
// anything else a panel sends.

/**
 * For browsers without CSS.escape (older TVs): inside a quoted string only
 * the quote and the backslash need a backslash, and a line break, which
 * would end the string and drop the whole selector, its code point.
 */
function escapeInString(value: string): string {
  return value.replace(/["\\\n\r\f]/g, (c) => (c === '"' || c === "\\" ? "\\" + c : "\\" + c.charCodeAt(0).toString(16) + " "));
}

function escapeCss(value: string): string {
  return typeof CSS !== "undefined" && typeof CSS.escape === "function" ? CSS.escape(value) : escapeInString(value);
}

/** A selector for the elements whose attribute `name` is `value`. */
export function attributeSelector(name: string, value: string | number): string {
  return `[${name}="${escapeCss(String(value))}"]`;
}
