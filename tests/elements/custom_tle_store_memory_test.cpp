#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "elements/custom_tle_store.h"
#include "platform/files.h"
#include "tests/elements/element_test_helpers.h"
#include "tests/support/allocation_limit.h"
#include "tests/support/test_support.h"

namespace zelvane {
namespace {

namespace Files = platform::Files;
using test::AllocationLimit;
using test::line1For;
using test::line2For;

// The names in the data folder, to see that no write was left half-way.
std::vector<std::string> folderNames(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

// Memory that runs out at any allocation of a JSON import (the first, then
// the second, ... until a run needs no failure) is told as "out of memory"
// with the stored file as it was, never the end of the program, nor any
// other answer; a run that gets through has imported the whole file.
class CustomTLEStoreMemoryTest : public ::testing::Test {
protected:
    void SetUp() override { Files::setHomeFolder(home_.str()); }
    void TearDown() override { Files::setHomeFolder({}); }

    test::TempDir home_;
};

TEST_F(CustomTLEStoreMemoryTest, RunningOutAnywhereInAJsonImportIsToldAndStoresNothingHalf)
{
    const auto file = CustomTLEStore::fileURL();

    // Twenty objects under both families of keys, with members the reader
    // leaves aside, one that holds no set, and one number already stored.
    std::string json = "[";
    for (int i = 1; i <= 20; ++i) {
        const std::string name = "IMPORTED SATELLITE NUMBER " + std::to_string(i);
        const std::int64_t number = i == 20 ? 2 : 1000 + i;
        if (i == 7) {
            json += R"({"OBJECT_NAME":"WITHOUT LINES","COMMENT":"no set here"},)";
        } else if (i % 2 == 0) {
            json += R"({"OBJECT_NAME":")" + name + R"(","TLE_LINE1":")" + line1For(number) + R"(","TLE_LINE2":")" +
                    line2For(number) + R"(","EXTRA":{"A":[1,{"B":"nested text here"}]}},)";
        } else {
            json += R"({"tle0":")" + name + R"(","tle1":")" + line1For(number) + R"(","tle2":")" +
                    line2For(number) + R"("},)";
        }
    }
    json.back() = ']';
    const std::string before = test::tleText("STORED ONE", 1) + test::tleText("STORED TWO", 2);

    ASSERT_TRUE(Files::writeFileAtomically(file, before));
    const auto whole = CustomTLEStore::importFromText(json);
    ASSERT_EQ(whole.error, std::nullopt);
    ASSERT_EQ(whole.count, 19);
    ASSERT_EQ(whole.unreadable, 1);
    const auto after = Files::readFile(file);
    ASSERT_TRUE(after && *after != before);

    int told = 0;
    for (long allowed = 0;; ++allowed) {
        SCOPED_TRACE("allocations allowed: " + std::to_string(allowed));
        ASSERT_LT(allowed, 100000) << "the import never got through";
        ASSERT_TRUE(Files::writeFileAtomically(file, before));
        CustomTLEStore::ImportResult result;
        bool ranOut = false;
        {
            const AllocationLimit limit(allowed);
            result = CustomTLEStore::importFromText(json);
            ranOut = limit.ranOut();
        }
        if (result.error) {
            ++told;
            ASSERT_EQ(*result.error, CustomTLEStore::outOfMemoryMessage);
            ASSERT_EQ(result.count, 0);
            ASSERT_EQ(Files::readFile(file), before) << "a failed import changed the file";
        } else {
            ASSERT_EQ(result.count, whole.count);
            ASSERT_EQ(result.unreadable, whole.unreadable);
            ASSERT_EQ(Files::readFile(file), after) << "a torn file";
        }
        ASSERT_EQ(folderNames(file.parent_path()), std::vector<std::string>{"custom.tle"});
        if (!ranOut) {
            EXPECT_EQ(result.error, std::nullopt);
            break;
        }
    }
    EXPECT_GT(told, 100) << "memory ran out at every step of the import";
    std::printf("[          ] %d runs told \"out of memory\", then one without\n", told);
}

} // namespace
} // namespace zelvane
