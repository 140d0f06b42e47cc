export * from "./isAdultName";
export * from "./pinHash";
export * from "./parentalControl";
export * from "./pinLockout";
export * from "./continueGate";
export * from "./PinPad";
export * from "./PinDialog";
export * from "./NewPinDialog";
