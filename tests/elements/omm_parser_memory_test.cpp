#include <gtest/gtest.h>

#include <new>

#include "elements/omm_parser.h"
#include "elements/tle_manager.h"
#include "tests/elements/element_test_helpers.h"
#include "tests/support/allocation_limit.h"

namespace zelvane {
namespace {

using test::AllocationLimit;

// Memory that runs out anywhere in the reading of an OMM document (in the
// JSON parser, in a record, in the list of sets) is a failure its caller
// hears as std::bad_alloc, never the end of the program, nor an empty
// document that would send the text to the other reader.
TEST(OMMReaderMemoryTest, RunningOutAnywhereInTheReadingReachesTheCaller)
{
    std::string document = "[";
    for (int i = 1; i <= 4; ++i) {
        document += test::ommJson("SATELLITE NUMBER " + std::to_string(i), i, "2024-01-01T00:00:00.000000");
        document.pop_back();
        document += R"(,"COMMENT":"a member the reader leaves aside","EXTRA":{"A":[1,{"B":"nested text here"}]}},)";
    }
    document.back() = ']';
    ASSERT_EQ(OMMParser::parse(document).size(), 4u);
    ASSERT_EQ(TLEManager::parseAuto(document).size(), 4u);

    const struct {
        const char* reader;
        std::vector<TLEData> (*read)(std::string_view);
    } readers[] = {{"OMM reader", &OMMParser::parse}, {"either form", &TLEManager::parseAuto}};
    for (const auto& reader : readers) {
        SCOPED_TRACE(reader.reader);
        int failures = 0;
        bool completed = false;
        for (long allowed = 0; !completed; ++allowed) {
            ASSERT_LT(allowed, 100000) << "the reading never completed";
            std::vector<TLEData> sets;
            try {
                const AllocationLimit limit(allowed);
                sets = reader.read(document);
                completed = true;
            } catch (const std::bad_alloc&) {
                ++failures;
            }
            if (completed) {
                EXPECT_EQ(sets.size(), 4u) << "with " << allowed << " allocations";
            }
        }
        EXPECT_GT(failures, 20) << "memory ran out at every step of the reading";
    }
}

} // namespace
} // namespace zelvane
