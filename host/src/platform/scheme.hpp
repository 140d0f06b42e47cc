#pragma once
// A request the webview hands to one of the program's own URI schemes, and
// the answer it gets back.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace velora::platform {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct SchemeRequest {
    std::string method;
    std::string uri;
    HeaderList headers;  // as received; names in any case
    std::string body;
};

struct SchemeResponse {
    std::uint16_t status = 200;
    HeaderList headers;  // in the order they are sent
    std::string body;
};

// Completes the request; callable once, from any thread.
using SchemeResponder = std::function<void(SchemeResponse)>;
// Called on the main thread for every request; must return at once.
using SchemeHandler = std::function<void(SchemeRequest, SchemeResponder)>;

}  // namespace velora::platform
