#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

typedef struct Curl_URL CURLU;

namespace velora {

// A parsed http(s) or other URL whose host is the one both the guard tests
// and the connection uses: the same handle goes to the transfer, so the two
// can never read the host differently. The host is normalised as a browser
// does before anyone looks at it: tabs and line breaks dropped, backslashes
// read as slashes, IDN and full-width forms mapped to ASCII, letters
// lower-cased, numeric IPv4 forms (hex, octal, shortened, trailing dot)
// written as dotted decimal.
class WebUrl {
public:
    // The URL, or the parser's error text.
    static WebUrl parse(std::string_view text);
    // `reference` resolved against this URL (a Location header).
    [[nodiscard]] WebUrl resolve(std::string_view reference) const;

    WebUrl(const WebUrl& other);
    WebUrl& operator=(const WebUrl& other);
    WebUrl(WebUrl&&) noexcept = default;
    WebUrl& operator=(WebUrl&&) noexcept = default;
    ~WebUrl() = default;

    [[nodiscard]] bool ok() const { return m_error.empty(); }
    [[nodiscard]] const std::string& error() const { return m_error; }

    [[nodiscard]] const std::string& scheme() const { return m_scheme; }  // lower case
    [[nodiscard]] const std::string& host() const { return m_host; }      // "" when none; IPv6 in brackets
    [[nodiscard]] std::optional<std::uint16_t> explicit_port() const { return m_port; }
    // The explicit port, else the scheme's default (80 http, 443 https), else 80.
    [[nodiscard]] std::uint16_t port_or_default() const;
    [[nodiscard]] std::string serialize() const;
    // The handle for CURLOPT_CURLU; owned by this object.
    [[nodiscard]] CURLU* handle() const { return m_handle.get(); }

private:
    WebUrl() = default;
    static WebUrl from_handle(CURLU* handle);

    struct Free {
        void operator()(CURLU* h) const;
    };
    std::unique_ptr<CURLU, Free> m_handle;
    std::string m_error;
    std::string m_scheme;
    std::string m_host;
    std::optional<std::uint16_t> m_port;
};

// Maps full-width and other compatibility forms, IDN labels and letter
// case to the ASCII host a browser would connect to; none when the name
// cannot be mapped.
std::optional<std::string> normalize_host(std::string_view host);

}  // namespace velora
