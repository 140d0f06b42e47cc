// Xtream EPG titles arrive base64-encoded, but some panels send plain text.
// Text that is not valid base64 comes back unchanged; a plain title that
// happens to be valid base64 cannot be told apart and is decoded.
export function decodeBase64Utf8(text: string): string {
  const trimmed = typeof text === "string" ? text.trim() : "";
  if (trimmed === "") return "";
  let binary: string;
  try {
    binary = atob(trimmed);
  } catch {
    return trimmed;
  }
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return new TextDecoder("utf-8").decode(bytes);
}
