// Moved to the screens' shared folder: the TV guide's green key rests under the player and dialogs too.
export * from "../common/useColourKeys";
