export { categoryTitle, type Translate } from "./categoryTitle";
export { cleanName, COUNTRY_TAGS, splitNameTag, type NameTag } from "./cleanName";
