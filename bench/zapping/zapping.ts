// The engines and the shared surface as the program's test build exposes
// them (window.__veloraTest), so one driver measures Chromium and the real
// program alike.
import "../../src/player/testHooks";

document.documentElement.dataset.ready = "1";
