/*
 * Keeps the user's download addresses as a JSON array of id, name and url records in the settings
 * store, and turns each one into a category whose key comes from its name. Each change loads the
 * whole list, edits it in memory and writes it back through save(). save() encodes first. Only
 * when that works does it back up a stored value that no longer decodes, and then it overwrites
 * that value. canonicalId checks ids and upper-cases them when they are built, encoded, decoded
 * and removed, so ids compare in one form. Duplicates are judged by address and by the cache file
 * name that the category key maps to.
 */
#include "elements/user_tle_source.h"

#include <nlohmann/json.hpp>

#include <span>
#include <string_view>

#include "elements/tle_manager.h"
#include "platform/json_records.h"
#include "platform/settings_store.h"
#include "platform/uuid.h"

namespace zelvane {

namespace {

using platform::SettingsStore;

// The identifier's canonical upper-case form, or absent when the text is
// not a UUID (hex groups of 8-4-4-4-12, either case).
std::optional<std::string> canonicalId(const std::string& text)
{
    // A UUID text is 32 hex digits plus four hyphens, so any length but 36 is rejected before the
    // loop.
    if (text.size() != 36) {
        return std::nullopt;
    }
    std::string id = text;
    for (std::size_t i = 0; i < id.size(); ++i) {
        char& c = id[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') {
                return std::nullopt;
            }
        } else if (c >= 'a' && c <= 'f') {
            // Lower-case hex is shifted to upper case, so "1b4e…" and "1B4E…" give the same id.
            c = static_cast<char>(c - 'a' + 'A');
        } else if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
            return std::nullopt;
        }
    }
    return id;
}

std::string replaceAll(std::string text, char from, char to)
{
    for (char& c : text) {
        if (c == from) {
            c = to;
        }
    }
    return text;
}

// A stored value that is there but does not read as a list is kept under
// a backup key before anything replaces it.
void keepUnreadableList(SettingsStore& store)
{
    if (!store.contains(UserTLESourceStore::defaultsKey)) {
        return;
    }
    const auto bytes = store.bytes(UserTLESourceStore::defaultsKey);
    // A value that exists but cannot be read as bytes, or whose bytes do not decode, goes on to
    // the backup; only a readable list returns early.
    if (bytes && UserTLESourceStore::decode(*bytes)) {
        return;
    }
    std::string backup = UserTLESourceStore::backupKey;
    // Takes the first free name: the base key, then "-2", "-3", and so on, so an earlier backup is
    // never overwritten.
    for (int n = 2; store.contains(backup); ++n) {
        backup = std::string(UserTLESourceStore::backupKey) + "-" + std::to_string(n);
    }
    store.copyValue(UserTLESourceStore::defaultsKey, backup);
}

} // namespace

UserTLESource::UserTLESource(std::string name, std::string url)
    : id(platform::newUuidString()), name(std::move(name)), url(std::move(url))
{
}

// An id that is a UUID is stored upper-cased; any other text is kept as given, and encode() later
// refuses it.
UserTLESource::UserTLESource(std::string id, std::string name, std::string url)
    : id(canonicalId(id).value_or(id)), name(std::move(name)), url(std::move(url))
{
}

std::string UserTLESource::categoryKey() const
{
    // For example, "My Sats/Wx" gives "user:My_Sats_Wx", the same key that "My_Sats_Wx" gives.
    return "user:" + replaceAll(replaceAll(name, ' ', '_'), '/', '_');
}

TLECategory UserTLESource::asCategory() const
{
    return TLECategory{categoryKey(), url, name, "Custom URLs", true};
}

namespace UserTLESourceStore {

namespace {

// Sources whose keys differ only where the cache's file name does not (":"
// and "-") would still share one cached copy.
std::string cacheFileName(const UserTLESource& source)
{
    return TLEManager::filenameForCategory(source.categoryKey());
}

} // namespace

const std::vector<UserTLESource>& presets()
{
    // Built on the first call, when each preset gets its fresh UUID; the static keeps those ids
    // for the process.
    static const std::vector<UserTLESource> list{
        UserTLESource("CSN Technologies", csnPresetURL),
        UserTLESource("AMSAT NASA.all", amsatPresetURL),
    };
    return list;
}

std::optional<std::string> encode(const std::vector<UserTLESource>& sources)
{
    // ordered_json writes the members in the order they are inserted: id, name, url.
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const auto& source : sources) {
        if (!canonicalId(source.id)) {
            return std::nullopt; // stored, it would make the whole list unreadable
        }
        nlohmann::ordered_json object;
        object["id"] = source.id;
        object["name"] = source.name;
        object["url"] = source.url;
        array.push_back(std::move(object));
    }
    try {
        return array.dump();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt; // a name or address that is not UTF-8
    }
}

std::optional<std::vector<UserTLESource>> decode(const std::string& bytes)
{
    // Read record by record, as every load reads it: a document built whole
    // needs memory to be torn down, and ends the program when it has none.
    static constexpr std::string_view kNames[] = {"id", "name", "url"};
    using Kind = platform::JsonMember::Kind;
    std::vector<UserTLESource> sources;
    const bool whole = platform::readJsonRecords(bytes, kNames, [&sources](std::span<platform::JsonMember> members) {
        platform::JsonMember& id = members[0];
        platform::JsonMember& name = members[1];
        platform::JsonMember& url = members[2];
        // A single record with any member that is not text makes decode() return absent for the
        // whole list, never a shorter one.
        if (id.kind != Kind::text || name.kind != Kind::text || url.kind != Kind::text) {
            return false;
        }
        auto canonical = canonicalId(id.text);
        if (!canonical) {
            return false;
        }
        // The upper-cased id is stored, not the text as it was read.
        sources.emplace_back(std::move(*canonical), std::move(name.text), std::move(url.text));
        return true;
    });
    if (!whole) {
        return std::nullopt;
    }
    return sources;
}

std::vector<UserTLESource> load()
{
    const auto bytes = SettingsStore::standard().bytes(defaultsKey);
    if (!bytes) {
        return {};
    }
    // A stored list that does not decode loads as empty, and it stays stored until the next save()
    // backs it up.
    return decode(*bytes).value_or(std::vector<UserTLESource>{});
}

bool save(const std::vector<UserTLESource>& sources)
{
    const auto bytes = encode(sources);
    if (!bytes) {
        return false;
    }
    SettingsStore& store = SettingsStore::standard();
    // The backup comes after encoding works, so a failed save() leaves the store untouched.
    keepUnreadableList(store);
    store.setBytes(defaultsKey, *bytes);
    return true;
}

bool add(const UserTLESource& source)
{
    auto sources = load();
    const std::string file = cacheFileName(source);
    for (const auto& stored : sources) {
        // Every stored source is checked by address and by cache file; the new source's id is not
        // compared.
        if (stored.url == source.url || cacheFileName(stored) == file) {
            return false;
        }
    }
    sources.push_back(source);
    return save(sources);
}

std::optional<UserTLESource> sourceWithSameKey(const UserTLESource& source)
{
    const std::string file = cacheFileName(source);
    for (const auto& stored : load()) {
        if (cacheFileName(stored) == file) {
            return stored;
        }
    }
    return std::nullopt;
}

void remove(const std::string& id)
{
    // Canonicalising the argument lets a lower-case id remove the stored upper-case one.
    const std::string wanted = canonicalId(id).value_or(id);
    auto sources = load();
    std::erase_if(sources, [&](const UserTLESource& s) { return s.id == wanted; });
    // An id that matches nothing still rewrites the unchanged list, and the result of save() is
    // ignored.
    save(sources);
}

std::optional<UserTLESource> findByCategoryKey(const std::string& key)
{
    // The first match in stored order wins.
    for (auto& source : load()) {
        if (source.categoryKey() == key) {
            return source;
        }
    }
    return std::nullopt;
}

} // namespace UserTLESourceStore
} // namespace zelvane
