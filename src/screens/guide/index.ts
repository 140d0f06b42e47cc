export { TvGuideScreen, type TvGuideScreenProps } from "./TvGuideScreen";
export { GuideGrid, type GuideGridProps } from "./GuideGrid";
export { ReminderAnnouncer } from "./ReminderAnnouncer";
