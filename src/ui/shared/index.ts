export { BigListLoading, bigListTextKey } from "./BigListLoading";
export { EmptyState, type EmptyStateProps, type EmptyStateTone } from "./EmptyState";
