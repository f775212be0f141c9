/*
 * Tests how a user-entered TLE source becomes a category key and a TLECategory, and how
 * UserTLESourceStore keeps its list as JSON bytes under one settings key. Each test points the
 * standard SettingsStore at a settings.json in a fresh temporary directory, so every test starts
 * with nothing stored. add refuses sources whose key collides with a stored one or whose URL is
 * already stored. load returns either the whole list or nothing, and an unreadable stored value is
 * copied to a backup key before a write replaces it. TLEManager::categories is checked to append
 * the stored sources after its built-in table.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <new>
#include <optional>
#include <string_view>

#include "elements/tle_manager.h"
#include "elements/user_tle_source.h"
#include "platform/settings_store.h"
#include "tests/support/allocation_limit.h"
#include "tests/support/test_support.h"

namespace zelvane {
namespace {

using platform::SettingsStore;

// SetUp redirects the standard store into dir_, which lives as long as the fixture; TearDown
// empties the path again before dir_ is destroyed.
class UserTLESourceTest : public ::testing::Test {
protected:
    void SetUp() override { SettingsStore::setStandardPath(std::filesystem::path(dir_.str()) / "settings.json"); }
    void TearDown() override { SettingsStore::setStandardPath({}); }

    SettingsStore& store() { return SettingsStore::standard(); }
    test::TempDir dir_;
};

TEST_F(UserTLESourceTest, CategoryKeysAndCategories)
{
    // After the "user:" prefix, each space and each slash becomes one underscore (two spaces give
    // two), while colons and tabs pass through unchanged.
    const std::pair<const char*, const char*> keys[] = {
        {"My Sats/Extra", "user:My_Sats_Extra"},
        {"two  spaces", "user:two__spaces"},
        {"with:colon", "user:with:colon"},
        {"tab\there", "user:tab\there"},
    };
    for (const auto& [name, key] : keys) {
        EXPECT_EQ(UserTLESource(name, "http://x").categoryKey(), key);
    }
    // asCategory puts the sanitized key in name and keeps the display name as the description.
    const TLECategory category = UserTLESource("My Sats", "http://host/file.txt").asCategory();
    EXPECT_EQ(category.name, "user:My_Sats");
    EXPECT_EQ(category.description, "My Sats");
    EXPECT_EQ(category.url, "http://host/file.txt");
    EXPECT_EQ(category.section, "Custom URLs");
    EXPECT_TRUE(category.isUserSource);
}

TEST_F(UserTLESourceTest, StoredListAndTheCombinedCategoryTable)
{
    // With nothing stored the combined table holds only its 41 built-in categories.
    EXPECT_TRUE(UserTLESourceStore::load().empty());
    EXPECT_FALSE(UserTLESourceStore::findByCategoryKey("user:My_Sats"));
    EXPECT_EQ(TLEManager::categories().size(), 41u);

    const UserTLESource first("My Sats", "https://example.org/a.txt");
    // Its name differs from first's only by an underscore in place of the space, so both map to
    // user:My_Sats.
    const UserTLESource second("My_Sats", "https://example.org/b.json");
    EXPECT_TRUE(UserTLESourceStore::add(first));
    // One key would mean one cached copy and one subscription for both.
    EXPECT_EQ(UserTLESourceStore::sourceWithSameKey(second), first);
    EXPECT_FALSE(UserTLESourceStore::add(second));
    // A slash also maps to an underscore, so this name collides too; two spaces give user:My__Sats
    // and so do not.
    EXPECT_FALSE(UserTLESourceStore::add(UserTLESource("My/Sats", "https://example.org/c.txt")));
    EXPECT_EQ(UserTLESourceStore::sourceWithSameKey(UserTLESource("My  Sats", "https://x/")), std::nullopt);
    // Keys that differ only by ":" and "-" still name one cache file.
    const UserTLESource colon("a:b", "https://example.org/colon.txt");
    EXPECT_TRUE(UserTLESourceStore::add(colon));
    const UserTLESource dash("a-b", "https://example.org/dash.txt");
    // The keys differ, so the match on the next line comes from the cache-file rule and not from
    // equal keys.
    ASSERT_NE(colon.categoryKey(), dash.categoryKey());
    EXPECT_EQ(UserTLESourceStore::sourceWithSameKey(dash), colon);
    EXPECT_FALSE(UserTLESourceStore::add(dash));
    // Removing colon leaves only first, and the save below then overwrites the whole list.
    UserTLESourceStore::remove(colon.id);
    EXPECT_EQ(UserTLESourceStore::load().size(), 1u);
    // A list stored before that rule is read as it is.
    ASSERT_TRUE(UserTLESourceStore::save({first, second}));
    // add refuses a URL that is already stored, whatever the name; the match is exact, so a change
    // of host case or a trailing slash counts as a new URL.
    EXPECT_FALSE(UserTLESourceStore::add(UserTLESource("Other name", "https://example.org/a.txt")));
    EXPECT_TRUE(UserTLESourceStore::add(UserTLESource("Case", "https://EXAMPLE.org/a.txt")));
    EXPECT_TRUE(UserTLESourceStore::add(UserTLESource("Slash", "https://example.org/a.txt/")));

    const auto loaded = UserTLESourceStore::load();
    // first, second, then the two accepted at the end, in the order they were added.
    ASSERT_EQ(loaded.size(), 4u);
    EXPECT_EQ(loaded[0], first);
    EXPECT_EQ(loaded[1], second);
    // Both names give one key: the first stored wins.
    EXPECT_EQ(UserTLESourceStore::findByCategoryKey("user:My_Sats"), first);

    const auto all = TLEManager::categories();
    // 45 is the 41 built-in entries followed by the four stored sources, so index 40 is the last
    // built-in entry and 41 to 44 are the user sources in stored order.
    ASSERT_EQ(all.size(), 45u);
    EXPECT_FALSE(all[40].isUserSource);
    EXPECT_EQ(all[41].name, "user:My_Sats");
    EXPECT_EQ(all[41].url, "https://example.org/a.txt");
    EXPECT_EQ(all[42].url, "https://example.org/b.json");
    EXPECT_TRUE(all[44].isUserSource);
    EXPECT_EQ(all[44].section, "Custom URLs");

    // Removing an unknown id changes nothing; ids match in either case.
    UserTLESourceStore::remove("00000000-0000-0000-0000-000000000000");
    EXPECT_EQ(UserTLESourceStore::load().size(), 4u);
    // Only first goes, and the remaining sources keep their order, so second is now at the front.
    std::string lower = first.id;
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    UserTLESourceStore::remove(lower);
    const auto after = UserTLESourceStore::load();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0], second);
}

TEST_F(UserTLESourceTest, StoredFormIsAJsonArrayOfIdNameUrl)
{
    const UserTLESource source("CSN", "http://example.net/x.txt");
    ASSERT_TRUE(UserTLESourceStore::add(source));
    // Compact JSON with members in id, name, url order and no whitespace; the 36 characters are
    // the length of a hyphenated UUID.
    const auto bytes = store().bytes(UserTLESourceStore::defaultsKey);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, R"([{"id":")" + source.id + R"(","name":"CSN","url":"http://example.net/x.txt"}])");
    EXPECT_EQ(source.id.size(), 36u);
    EXPECT_EQ(std::string(UserTLESourceStore::defaultsKey), "userTLESources");

    // Lower-case identifiers are read; other members are ignored.
    store().setBytes(UserTLESourceStore::defaultsKey,
                     R"([{"url":"u","extra":1,"name":"n","id":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f"}])");
    // load upper-cases the id it reads, so a hand-written lower-case id compares equal to
    // generated ones.
    const auto loaded = UserTLESourceStore::load();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].id, "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
}

TEST_F(UserTLESourceTest, UndecodableStoredListIsBackedUpBeforeItIsReplaced)
{
    // Each value fails to decode for a different reason: an element without a url, an id that is
    // not an identifier, and bytes that are not JSON at all; a valid first element does not save
    // the list.
    const std::string broken[] = {
        R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","name":"kept"},)"
        R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E50","name":"no url"}])",
        R"([{"id":"not-an-id","name":"n","url":"u"}])",
        "not json",
    };
    for (const auto& bytes : broken) {
        SCOPED_TRACE(bytes);
        // Clearing the backup key first makes each round check the backup made by its own add, not
        // one left by the previous round.
        store().remove(UserTLESourceStore::backupKey);
        store().setBytes(UserTLESourceStore::defaultsKey, bytes);
        // Undecodable bytes load as an empty list; the add then writes a one-element list, and
        // only after that are the old bytes found under the backup key.
        EXPECT_TRUE(UserTLESourceStore::load().empty());
        EXPECT_TRUE(UserTLESourceStore::add(UserTLESource("New", "https://new.example/")));
        ASSERT_EQ(UserTLESourceStore::load().size(), 1u);
        EXPECT_EQ(store().bytes(UserTLESourceStore::backupKey), bytes);
    }
    // A value of another kind is kept as it was, and a second backup does
    // not overwrite the first.
    store().setString(UserTLESourceStore::defaultsKey, "text, not bytes");
    // The write made by remove backs up the string value; backupKey is already taken, so the copy
    // goes to backupKey with "-2" appended and stays a string.
    UserTLESourceStore::remove("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_TRUE(store().bytes(UserTLESourceStore::backupKey).has_value());
    EXPECT_EQ(store().stringValue(std::string(UserTLESourceStore::backupKey) + "-2"), "text, not bytes");
    EXPECT_TRUE(UserTLESourceStore::load().empty());
}

TEST_F(UserTLESourceTest, SourceWhoseIdIsNotAnIdentifierIsNeverStored)
{
    // Stored, such an id would make the whole list unreadable at the next load.
    const UserTLESource kept("Kept", "https://kept.example/a.txt");
    ASSERT_TRUE(UserTLESourceStore::add(kept));
    const auto before = store().bytes(UserTLESourceStore::defaultsKey);
    // The three-argument constructor takes an explicit id; add refuses one that is not an
    // identifier and save refuses an empty one, and neither failing call touches the stored bytes.
    EXPECT_FALSE(UserTLESourceStore::add(UserTLESource("not-an-id", "Bad", "https://bad.example/")));
    EXPECT_FALSE(UserTLESourceStore::save({kept, UserTLESource("", "Empty id", "https://empty.example/")}));
    EXPECT_EQ(store().bytes(UserTLESourceStore::defaultsKey), before);
    EXPECT_EQ(UserTLESourceStore::load(), std::vector<UserTLESource>{kept});
}

TEST_F(UserTLESourceTest, PresetsAreFixedForTheProcessAndNotStored)
{
    // presets() gives the same ids on every call, yet nothing reaches the store until a preset is
    // added like any other source.
    const auto& presets = UserTLESourceStore::presets();
    ASSERT_EQ(presets.size(), 2u);
    EXPECT_EQ(presets[0].name, "CSN Technologies");
    // rfind from position 0 tests only whether the URL starts with the scheme.
    EXPECT_EQ(presets[0].url.rfind("http://", 0), 0u);
    EXPECT_TRUE(presets[0].url.ends_with("/SAT/csnbare.txt"));
    EXPECT_EQ(presets[1].name, "AMSAT NASA.all");
    EXPECT_EQ(presets[1].url.rfind("https://", 0), 0u);
    EXPECT_TRUE(presets[1].url.ends_with("/tle/current/nasa.all"));
    EXPECT_EQ(UserTLESourceStore::presets()[0].id, presets[0].id);
    EXPECT_NE(presets[0].id, presets[1].id);
    EXPECT_FALSE(store().contains(UserTLESourceStore::defaultsKey));
    EXPECT_TRUE(UserTLESourceStore::add(presets[1]));
    EXPECT_EQ(UserTLESourceStore::load().front(), presets[1]);
}

// Memory that runs out at any allocation of a load's reading (the first,
// then the second, ... until one needs no failure) fails the reading as a
// whole: never an end of the program, never a part of the list.
TEST_F(UserTLESourceTest, AStoredListReadsWholeOrNotWhateverRunsOut)
{
    // Long names and URLs keep each string out of any short-string buffer, so reading them needs
    // heap allocations that the limit can fail.
    const std::vector<UserTLESource> stored{
        UserTLESource("A first source with a long name", "https://example.org/a/long/way/to/the/first.txt"),
        UserTLESource("A second source with a long name", "https://example.org/a/long/way/to/the/second.json"),
        UserTLESource("A third source with a long name", "https://example.org/a/long/way/to/the/third.txt"),
    };
    ASSERT_TRUE(UserTLESourceStore::save(stored));
    const auto bytes = store().bytes(UserTLESourceStore::defaultsKey);
    ASSERT_TRUE(bytes.has_value());
    // decode parses the given bytes directly, while load reads them from the store first, so both
    // paths are failed in turn.
    const auto read = [&](std::string_view way) -> std::optional<std::vector<UserTLESource>> {
        return way == "decode" ? UserTLESourceStore::decode(*bytes) : UserTLESourceStore::load();
    };
    for (const std::string_view way : {"decode", "load"}) {
        SCOPED_TRACE(way);
        // allowed counts the allocations that may succeed before the next one fails; each pass
        // raises it by one.
        long allowed = 0;
        for (;; ++allowed) {
            SCOPED_TRACE("allocations allowed: " + std::to_string(allowed));
            std::optional<std::vector<UserTLESource>> sources;
            bool threw = false;
            bool ranOut = false;
            {
                // The limit is scoped so that failing allocation stops before the checks and the
                // next pass; ranOut is read inside the scope to learn whether the read reached the
                // limit.
                const test::AllocationLimit limit(allowed);
                try {
                    sources = read(way);
                } catch (const std::bad_alloc&) {
                    threw = true;
                }
                ranOut = limit.ranOut();
            }
            // Running out may only show as a thrown bad_alloc: any read that returns must give the
            // whole stored list, so an empty or partial result fails here.
            if (!threw) {
                EXPECT_EQ(sources, stored);
            }
            // The first pass whose read met no failed allocation ends the search; 5000 passes
            // bound it.
            if (!ranOut) {
                break;
            }
            ASSERT_LT(allowed, 5000) << "the reading never went without a failure";
        }
        // At least one failing pass shows that the read allocates at all, so the limit really was
        // exercised.
        EXPECT_GT(allowed, 0);
    }
}

} // namespace
} // namespace zelvane
