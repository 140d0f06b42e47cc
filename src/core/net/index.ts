export * from "./constants";
export * from "./bridge";
export * from "./bridgeFetch";
export * from "./windowBus";
export * from "./filmRelay";
