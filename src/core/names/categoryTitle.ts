// The one name a category goes by on every screen that shows it: the
// Live TV groups, the Movies and Series categories, the guide's filters and
// the Settings groups.
import type { TextKey, TextParams } from "../i18n";
import { splitNameTag, type NameTag } from "./cleanName";

export type Translate = (key: TextKey, params?: TextParams) => string;

/**
 * A category's display name: its name cleaned, with a leading country code
 * split off as the tag. A panel may list a category without a name (or
 * streams without any category): rather than a blank entry on one screen and
 * a bare id on another, it reads "Group" and its id, or "No group" when it
 * has no id either.
 */
export function categoryTitle(name: string, id: string, t: Translate): NameTag {
  const title = splitNameTag(name);
  if (title.label !== "") return title;
  const n = id.trim();
  return { label: n === "" ? t("group_none") : t("group_numbered", { n }) };
}
