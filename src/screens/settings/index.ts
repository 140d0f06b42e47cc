export { SettingsScreen, type SettingsScreenProps } from "./SettingsScreen";
export { SETTINGS_SECTIONS, SETTINGS_SECTION_IDS, type SettingsSectionId } from "./sections";
export { GroupsPanel } from "./GroupsPanel";
export { StoragePanel } from "./StoragePanel";
export { ShowAllDialog } from "./ShowAllDialog";
export type { GroupEntry } from "./groups";
