/*
 * Builds the HTML page policy by merging the script bundle's hash into the script-src directive of
 * the built-in policy, adding that directive when the policy has none.
 */
#include "context/app_context.hpp"

namespace velora {

std::string add_script_source(std::string_view policy, std::string_view source) {
    std::string out(policy);
    const std::string directive = "script-src";
    std::size_t at = 0;
    // The directive starts the policy or follows a ';' and white space.
    while ((at = out.find(directive, at)) != std::string::npos) {
        const bool starts = at == 0 || out[at - 1] == ' ' || out[at - 1] == ';';
        const std::size_t after = at + directive.size();
        // A match counts only as a whole directive name, so 'x-script-src' fails the start test
        // and 'script-src-elem' the end test; the source goes before the next ';', so "script-src
        // 'self'; object-src 'none'" becomes "script-src 'self' S; object-src 'none'".
        if (starts && (after == out.size() || out[after] == ' ' || out[after] == ';')) {
            const std::size_t end = out.find(';', after);
            out.insert(end == std::string::npos ? out.size() : end, " " + std::string(source));
            return out;
        }
        at = after;
    }
    // An empty policy yields just "script-src S", and a policy already ending in ';' gets no space
    // before the new directive.
    if (!out.empty() && out.back() != ';') out += "; ";
    out += directive + " " + std::string(source);
    return out;
}

std::string AppContext::html_policy() const { return add_script_source(content_security_policy, script_hash); }

}  // namespace velora
