// Moved to the screens' shared folder; the guide and catch-up window their rows the same way.
export * from "../common/scrollWindow";
