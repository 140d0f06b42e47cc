export { CatchUpScreen, type CatchUpScreenProps } from "./CatchUpScreen";
