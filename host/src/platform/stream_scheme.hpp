#pragma once
// A URI scheme whose answers the webview's media element reads. WebKitGTK's
// media source takes http(s) alone, so such a scheme is served over HTTP on
// loopback, at an address only the program's pages are given (the page API's
// schemeUrl answers it). Its answers may be long and come in pieces, as a
// film does: a handler writes each piece as it has it.
#include "platform/scheme.hpp"

#include <cstdint>
#include <functional>
#include <string_view>

namespace velora::platform {

// The one answer to one request.
class StreamResponder {
public:
    virtual ~StreamResponder() = default;
    // The status line and headers, once, before any body. The answer closes
    // its connection when it ends (the responder adds "Connection: close"),
    // so a body without a Content-Length ends there. False when the client
    // has gone.
    virtual bool head(std::uint16_t status, const HeaderList& headers) = 0;
    // Body bytes, in order; blocks while the client reads more slowly than
    // they come. False once the client has gone or the answer was abandoned
    // (then nothing more reaches it), or before the head.
    virtual bool write(std::string_view bytes) = 0;
    // Whether the client has closed its end; never blocks. For a handler
    // that waits on something else meanwhile (an upstream server).
    [[nodiscard]] virtual bool gone() = 0;
    // Ends the answer from another thread: a write blocked on a slow client
    // returns false at once, and every later one too.
    virtual void abandon() = 0;
};

// Runs on a thread of the request's own, for as long as the answer lasts,
// and may block. `request.uri` has the scheme's own form,
// "<scheme>://localhost/<path>?<query>", whatever address carried it.
using StreamHandler = std::function<void(const SchemeRequest& request, StreamResponder& answer)>;

}  // namespace velora::platform
