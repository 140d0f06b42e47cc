#pragma once
#include <string>
#include <string_view>

namespace velora {

// The proxy for a request to `host` over `scheme` ("http" or "https"), from
// the environment: the scheme's own variable, then all_proxy, each in lower
// or upper case, unless no_proxy names the host; "" for none. Every client
// of the host (the guarded fetch and the DNS-over-HTTPS lookups) chooses
// through this one function, so both reach the network the same way.
std::string proxy_for(std::string_view scheme, std::string_view host);

}  // namespace velora
