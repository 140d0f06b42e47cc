// The release installed in this run. It starts only with the next run, and
// until then the feed goes on naming it as newer than the running program:
// offering it again would download and install the same files once more.
// Session storage lives exactly as long as the program's web view, and
// survives a reload of the page.

const KEY = "update_installed";

export function rememberInstalled(version: string): void {
  try {
    sessionStorage.setItem(KEY, version);
  } catch {
    // without storage the offer may come again; installing it twice does no harm
  }
}

export function wasInstalled(version: string): boolean {
  try {
    return sessionStorage.getItem(KEY) === version;
  } catch {
    return false;
  }
}
