import { visibleContinue, type ContinueItem } from "../stores/continueWatching";
import { isAdultName } from "./isAdultName";
import { getParentalState, isBlocked } from "./parentalControl";

/** The continue-watching entries that parental control lets through now. */
export function visibleContinueItems(list: readonly ContinueItem[]): ContinueItem[] {
  return visibleContinue(list, { enabled: getParentalState().enabled, isBlocked, isAdultName });
}
