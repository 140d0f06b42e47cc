export { cleanName, COUNTRY_TAGS, splitNameTag, type NameTag } from "./cleanName";
