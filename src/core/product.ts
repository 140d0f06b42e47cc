export const PRODUCT_NAME = "Velora Player";
export const PRODUCT_VERSION = "1.0.29";

export function productTitle(): string {
  return `${PRODUCT_NAME} ${PRODUCT_VERSION}`;
}
