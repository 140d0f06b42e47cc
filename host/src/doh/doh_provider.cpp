#include "doh/doh_provider.hpp"

#include "build_config.hpp"

namespace velora {

namespace bc = build_config;

const std::array<DohProvider, 4> DOH_PROVIDERS = {{
    {1, "Cloudflare", bc::doh_url[0], {bc::doh_bootstrap[0][0], bc::doh_bootstrap[0][1]}},
    {2, "Google", bc::doh_url[1], {bc::doh_bootstrap[1][0], bc::doh_bootstrap[1][1]}},
    {3, "AdGuard", bc::doh_url[2], {bc::doh_bootstrap[2][0], bc::doh_bootstrap[2][1]}},
    {4, "Quad9", bc::doh_url[3], {bc::doh_bootstrap[3][0], bc::doh_bootstrap[3][1]}},
}};

std::atomic<std::uint8_t> CURRENT_DOH_PROVIDER{1};
DohCache DOH_CACHE;

const DohProvider* find_doh_provider(std::uint8_t id) {
    for (const auto& p : DOH_PROVIDERS)
        if (p.id == id) return &p;
    return nullptr;
}

void DohCache::clear() {
    std::lock_guard lock(m_mutex);
    m_entries.clear();
}

std::size_t DohCache::size() const {
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

void set_doh_provider(std::uint8_t id) {
    CURRENT_DOH_PROVIDER.store(id);
    DOH_CACHE.clear();
}

}  // namespace velora
