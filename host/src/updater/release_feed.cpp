/*
 * Turns the body of a JSON release feed into a Release, or into a FeedFault that names the first
 * problem found. read_release_feed parses strictly and requires a semver `version`; the optional
 * `notes`, `pub_date` and `platforms` must have the right type when present. For every member,
 * lookup treats a JSON null as absent and reports a key that cannot be read as a single member.
 * choose_package then picks the package reference, and its failure is stored in Release::package
 * instead of failing the read.
 */
#include "updater/release_feed.hpp"

#include "base/strict_json.hpp"

namespace velora::updater {
namespace {

using json::Value;

// When unique_member gives nothing, this scan tells whether the name is present anyway; lookup
// then reports that case as repeated.
bool has_key(const Value& object, std::string_view key) {
    for (const auto& [name, value] : object.members)
        if (name == key) return true;
    return false;
}

// The member when present and not null; `repeated` when it appears twice.
struct Lookup {
    const Value* value = nullptr;
    bool repeated = false;
};

Lookup lookup(const Value& object, std::string_view key) {
    const Value* v = object.unique_member(key);
    if (v == nullptr) return {nullptr, has_key(object, key)};
    // A null member returns both defaults, so it reads exactly like an absent key.
    if (v->kind == Value::Kind::null) return {};
    return {v, false};
}

std::variant<PackageRef, FeedFault> package_from(const Value& holder, FeedFault fault) {
    // The caller passes its own fault, so the same code reports either a broken platform entry or
    // a broken top-level package.
    if (holder.kind != Value::Kind::object) return fault;
    const Lookup url = lookup(holder, "url");
    const Lookup signature = lookup(holder, "signature");
    // Both members must be strings; a repeated url or signature has no value here and fails like a
    // missing one.
    if (!url.value || url.value->kind != Value::Kind::string || !signature.value ||
        signature.value->kind != Value::Kind::string)
        return fault;
    return PackageRef{url.value->text, signature.value->text};
}

std::variant<PackageRef, FeedFault> choose_package(const Value& feed, const Value* platforms) {
    // Without `platforms`, the feed's own `url` and `signature`, beside `version`, name the
    // package.
    if (platforms == nullptr) return package_from(feed, FeedFault::bad_top_level_package);
    // Keys are tried in the order of k_platform_keys, so "linux-x86_64-app" wins over
    // "linux-x86_64" when both exist.
    for (std::string_view key : k_platform_keys) {
        const Lookup entry = lookup(*platforms, key);
        // A duplicated entry ends the search, so the later key is never tried in its place.
        if (entry.repeated) return FeedFault::bad_platform_entry;
        // The first entry present is the one: a broken "-app" entry is not
        // silently replaced by the plain one.
        if (entry.value) return package_from(*entry.value, FeedFault::bad_platform_entry);
    }
    return FeedFault::no_platform_entry;
}

}  // namespace

std::string_view to_string(FeedFault fault) {
    switch (fault) {
        case FeedFault::not_json: return "the release feed is not valid JSON";
        case FeedFault::not_object: return "the release feed is not a JSON object";
        case FeedFault::bad_version: return "the release feed has no version text";
        case FeedFault::version_not_semver: return "the release feed's version is not a semantic version";
        case FeedFault::bad_notes: return "the release feed's notes are not a text";
        case FeedFault::bad_pub_date: return "the release feed's pub_date is not a text";
        case FeedFault::bad_platforms: return "the release feed's platforms are not an object";
        case FeedFault::no_platform_entry: return "the release feed has no entry for linux-x86_64";
        case FeedFault::bad_platform_entry: return "the release feed's linux-x86_64 entry has no url or signature";
        case FeedFault::bad_top_level_package: return "the release feed has no url or signature";
    }
    // This is reached only for a value outside the listed enumerators.
    return "the release feed is malformed";
}

std::variant<Release, FeedFault> read_release_feed(std::string_view body) {
    const auto parsed = json::parse_strict(body);
    if (!parsed) return FeedFault::not_json;
    const Value& feed = *parsed;
    if (feed.kind != Value::Kind::object) return FeedFault::not_object;

    const Lookup version = lookup(feed, "version");
    // A missing, null or repeated `version` has no value and fails here, as does a non-string one.
    if (!version.value || version.value->kind != Value::Kind::string) return FeedFault::bad_version;
    const auto semver = parse_semver(version.value->text);
    if (!semver) return FeedFault::version_not_semver;

    const Lookup notes = lookup(feed, "notes");
    // An absent or null `notes` is accepted; a repeated one or one that is not a string is not.
    if (notes.repeated || (notes.value && notes.value->kind != Value::Kind::string)) return FeedFault::bad_notes;
    const Lookup pub_date = lookup(feed, "pub_date");
    if (pub_date.repeated || (pub_date.value && pub_date.value->kind != Value::Kind::string))
        return FeedFault::bad_pub_date;
    const Lookup platforms = lookup(feed, "platforms");
    if (platforms.repeated || (platforms.value && platforms.value->kind != Value::Kind::object))
        return FeedFault::bad_platforms;

    // The package result is kept even when it is a fault, because only an offered release needs a
    // package.
    Release release{
        .version = version.value->text,
        .semver = *semver,
        .notes = notes.value ? notes.value->text : std::string(),
        .pub_date = pub_date.value ? std::optional<std::string>(pub_date.value->text) : std::nullopt,
        .package = choose_package(feed, platforms.value),
    };
    return release;
}

// The comparison is strict, so an equal version is not newer; 1.2.0 is newer than 1.2.0-rc.1.
bool is_newer(const SemVer& release, const SemVer& running) { return compare(release, running) > 0; }

}  // namespace velora::updater
