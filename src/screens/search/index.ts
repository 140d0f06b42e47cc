export { SearchScreen, type SearchScreenProps } from "./SearchScreen";
export { OnScreenKeyboard, KEYBOARD_ROWS, applyKey, type OnScreenKeyboardProps } from "./OnScreenKeyboard";
export { searchResults, type SearchResult, type SearchSources } from "./searchResults";
