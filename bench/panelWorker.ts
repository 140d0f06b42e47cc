// The fixture panel on its own thread, as a real panel is on its own
// machine: serving 50 MB must not be timed as the client's work. Each
// "serve" message queues one answer with the list, serialised once.
import { parentPort, workerData } from "node:worker_threads";
import { generateCatalogue } from "../tests/fixtures/m3u/generate";
import { phpJson, startPanel, text } from "../tests/fixtures/xtream/server";

const port = parentPort;
if (!port) throw new Error("run as a worker");
const generated = generateCatalogue({ live: (workerData as { live: number }).live });
const body = phpJson(generated.liveStreams);
const panel = await startPanel({ data: { liveCategories: generated.liveCategories, liveStreams: [] } });

port.on("message", (message: string) => {
  if (message === "serve") {
    panel.script(text(200, body, "application/json"));
    port.postMessage({ served: true });
  } else if (message === "requests") {
    port.postMessage({ requests: panel.requests.length });
  } else if (message === "close") {
    void panel.close().then(() => port.close());
  }
});
port.postMessage({ url: panel.url, password: panel.password, bytes: body.length });
