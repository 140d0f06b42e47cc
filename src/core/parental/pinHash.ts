// PINs are kept only as a salted SHA-256 hash; a four-digit PIN falls to a
// brute force of the hash anyway, the salt just keeps two devices with the
// same PIN from sharing a stored value.

const SALT_BYTES = 16;

function hex(bytes: Uint8Array): string {
  let out = "";
  for (const b of bytes) out += b.toString(16).padStart(2, "0");
  return out;
}

/** 32 lowercase hexadecimal digits. */
export function newSalt(): string {
  return hex(crypto.getRandomValues(new Uint8Array(SALT_BYTES)));
}

/** Lowercase hexadecimal SHA-256 of the UTF-8 text salt + ":" + PIN. */
export async function hashPin(salt: string, pin: string): Promise<string> {
  const digest = await crypto.subtle.digest("SHA-256", new TextEncoder().encode(`${salt}:${pin}`));
  return hex(new Uint8Array(digest));
}
