#pragma once
#include <string_view>

namespace velora {

struct AppIdentity {
    std::string_view product_name;
    std::string_view version;
    std::string_view identifier;
};

// Everything fixed when the program is built that the application needs
// before its event loop starts.
struct AppContext {
    AppIdentity identity;
};

AppContext build_app_context();

}  // namespace velora
