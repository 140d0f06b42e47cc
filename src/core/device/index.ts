export * from "./deviceIdentity";
export * from "./portalClient";
export * from "./lines";
export * from "./unlockedPlaylists";
export * from "./rememberedLine";
export * from "./diagnostics";
export * from "./deviceController";
export { useDevice } from "./useDevice";
