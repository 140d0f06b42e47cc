#include "base/page_json.hpp"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace velora {
namespace {

using json = nlohmann::ordered_json;

// Builds the value from the reader's events the way nlohmann's DOM builder
// does: each open array or object points into its parent, which does not
// change until the child is complete.
class Builder {
public:
    json& result() { return m_root; }

    bool null() { return put(json(nullptr)); }
    bool boolean(bool v) { return put(json(v)); }
    bool number_integer(json::number_integer_t v) { return put(json(v)); }
    bool number_unsigned(json::number_unsigned_t v) { return put(json(v)); }
    bool number_float(json::number_float_t v, const json::string_t&) { return put(json(v)); }
    bool string(json::string_t& v) { return put(json(std::move(v))); }
    bool binary(json::binary_t& v) { return put(json::binary(std::move(v))); }
    bool start_object(std::size_t) { return open(json::object()); }
    bool start_array(std::size_t) { return open(json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(json::string_t& k) {
        Open& o = m_open.back();
        auto& members = o.value->get_ref<json::object_t&>();
        const auto [at, fresh] = o.index.try_emplace(k, members.size());
        if (fresh) members.emplace_back(std::move(k), nullptr);
        m_member = &(members.begin() + static_cast<std::ptrdiff_t>(at->second))->second;
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    struct Open {
        json* value;
        std::unordered_map<std::string, std::size_t> index;  // an object's keys and their places
    };

    // Where the next value goes: the root, the end of the open array, or
    // the member whose key came last.
    json* place(json&& v) {
        if (m_open.empty()) {
            m_root = std::move(v);
            return &m_root;
        }
        json& parent = *m_open.back().value;
        if (parent.is_array()) {
            parent.get_ref<json::array_t&>().push_back(std::move(v));
            return &parent.get_ref<json::array_t&>().back();
        }
        *m_member = std::move(v);
        return m_member;
    }
    bool put(json&& v) {
        place(std::move(v));
        return true;
    }
    bool open(json&& v) {
        m_open.push_back(Open{place(std::move(v)), {}});
        return true;
    }
    bool close() {
        m_open.pop_back();
        return true;
    }

    json m_root;
    std::vector<Open> m_open;
    json* m_member = nullptr;
};

}  // namespace

nlohmann::ordered_json parse_page_json(std::string_view text) {
    Builder builder;
    if (!json::sax_parse(text, &builder, json::input_format_t::json, true, false)) return json(json::value_t::discarded);
    return std::move(builder.result());
}

}  // namespace velora
