// Older imports of the shared busy indicator and icon land here.
export { Spinner } from "./Spinner";
export { Icon } from "./Icon";
