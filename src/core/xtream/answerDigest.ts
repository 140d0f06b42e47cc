// The fingerprint of the body each panel answer was parsed from, kept beside
// the parsed value rather than in it, so the screens' records stay as the
// panel sent them. A cache can then tell a refresh that brought the same
// list without comparing hundreds of thousands of records.
const digests = new WeakMap<object, string>();

export function rememberDigest(value: unknown, digest: string | undefined): void {
  if (digest !== undefined && typeof value === "object" && value !== null) digests.set(value, digest);
}

/** The fingerprint of the answer's body; undefined when none is known. */
export function answerDigest(value: unknown): string | undefined {
  return typeof value === "object" && value !== null ? digests.get(value) : undefined;
}

/**
 * Hands the fingerprint of a parsed answer on to the value made from it. The
 * reshaping is a pure function of the answer, so the same body still gives
 * the same fingerprint.
 */
export function carryDigest<T>(from: unknown, to: T): T {
  rememberDigest(to, answerDigest(from));
  return to;
}
