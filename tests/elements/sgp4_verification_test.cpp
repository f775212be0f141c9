// The published SGP4 verification data (element sets and the reference
// states at listed times) read from the Debian python3-sgp4 package.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "elements/tle_parser.h"
#include "base/numeric_text.h"
#include "orbital/sgp4.h"

namespace zelvane {
namespace {

// Both data files are looked for here; if either is absent, loadOrSkip returns nothing and each
// test skips rather than fails.
const std::filesystem::path kDataDir = "/usr/lib/python3/dist-packages/sgp4";

// One reference row: minutes since the element epoch, then position and velocity, in the column
// order that readReference fills them in.
struct ReferenceState {
    double tsince = 0;
    Vec3 position{};
    Vec3 velocity{};
};

struct ReferenceCase {
    std::int64_t satnum = 0;
    std::vector<ReferenceState> states;
};

// Reads the whole file as bytes. A file that cannot be opened gives an empty string rather than an
// error, so the parsers then find no cases.
std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Runs of spaces, tabs and carriage returns all count as one separator, so CRLF endings and column
// padding leave no empty words; for example "  5 xx\r" gives "5" and "xx". The views point into
// line, which must outlive them.
std::vector<std::string_view> splitWords(std::string_view line)
{
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) {
            ++i;
        }
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
            ++i;
        }
        if (i > start) {
            words.push_back(line.substr(start, i - start));
        }
    }
    return words;
}

// A case header is "<catalogue number> xx"; every following line whose first
// seven words are numbers is a state (further columns are ignored).
std::vector<ReferenceCase> readReference(const std::string& text)
{
    std::vector<ReferenceCase> cases;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const auto words = splitWords(line);
        if (words.size() >= 2 && words[1] == "xx") {
            const auto satnum = parseInt64(words[0]);
            // A header whose first word is not an integer opens no case, so the rows after it go
            // to the case before it, if there is one.
            if (satnum) {
                cases.push_back({*satnum, {}});
            }
            continue;
        }
        // Rows before the first header and short rows, such as blank lines, are dropped.
        if (cases.empty() || words.size() < 7) {
            continue;
        }
        double values[7];
        bool ok = true;
        // ok ends the loop at the first word that fails to parse, and the row is then dropped
        // whole, never stored in part.
        for (int i = 0; i < 7 && ok; ++i) {
            const auto v = parseDecimal(words[static_cast<std::size_t>(i)]);
            ok = v.has_value();
            values[i] = v.value_or(0);
        }
        if (ok) {
            cases.back().states.push_back(
                {values[0], {values[1], values[2], values[3]}, {values[4], values[5], values[6]}});
        }
    }
    return cases;
}

// An empty cases list is what both tests take as the data not being installed.
struct Loaded {
    std::vector<TLEData> sets;
    std::vector<ReferenceCase> cases;
};

Loaded loadOrSkip()
{
    const auto tlePath = kDataDir / "SGP4-VER.TLE";
    const auto refPath = kDataDir / "tcppver.out";
    if (!std::filesystem::exists(tlePath) || !std::filesystem::exists(refPath)) {
        return {};
    }
    return {TLEParser::parse(readFile(tlePath)), readReference(readFile(refPath))};
}

// The k-th element set of a catalogue number (20413 appears twice).
const TLEData* findSet(const std::vector<TLEData>& sets, std::int64_t satnum, int occurrence)
{
    for (const auto& set : sets) {
        // occurrence is counted down only on matching sets, so 0 returns the first match and 1 the
        // second. For example, the second reference case for 20413 passes 1, skips the first 20413
        // set and returns the next one.
        if (set.noradId == satnum && occurrence-- == 0) {
            return &set;
        }
    }
    return nullptr;
}

TEST(SGP4VerificationTest, NearEarthCasesMatchPublishedStatesWithWgs72)
{
    const Loaded data = loadOrSkip();
    if (data.cases.empty()) {
        GTEST_SKIP() << "verification data of python3-sgp4 not installed";
    }

    // Where a record stops early, the time and the code of its first failure.
    const std::map<std::int64_t, std::int64_t> expectedStopCode = {
        {22312, 1}, {28350, 1}, {28872, 6}, {29141, 6}};

    std::set<std::int64_t> compared;
    std::map<std::int64_t, int> seen;
    for (const auto& refCase : data.cases) {
        // seen counts the cases of this number already met, so a repeated catalogue number in the
        // reference is paired with the next element set of that number, in file order.
        const TLEData* set = findSet(data.sets, refCase.satnum, seen[refCase.satnum]++);
        ASSERT_NE(set, nullptr) << "no element set for " << refCase.satnum;
        const auto rec = TLEParser::createSatRec(*set, GravityConstants::wgs72());
        ASSERT_NE(rec, nullptr);
        if (rec->method != 'n') {
            continue; // long-period orbits are not propagated with the full theory
        }
        compared.insert(refCase.satnum);
        ASSERT_FALSE(refCase.states.empty());
        for (const auto& state : refCase.states) {
            SCOPED_TRACE(testing::Message() << refCase.satnum << " at " << state.tsince << " min");
            const auto result = sgp4(*rec, state.tsince);
            ASSERT_TRUE(result.has_value()) << "error " << rec->error.load();
            for (int i = 0; i < 3; ++i) {
                // The tolerances are absolute: 1e-6 on each position component and 1e-9 on each
                // velocity component.
                EXPECT_NEAR(result->position[static_cast<std::size_t>(i)],
                            state.position[static_cast<std::size_t>(i)], 1e-6);
                EXPECT_NEAR(result->velocity[static_cast<std::size_t>(i)],
                            state.velocity[static_cast<std::size_t>(i)], 1e-9);
            }
        }

        // One step past the last listed time the record must stop with the
        // published error code, if it stops at all within its span.
        const auto stop = expectedStopCode.find(refCase.satnum);
        if (stop != expectedStopCode.end()) {
            ASSERT_GE(refCase.states.size(), 2u);
            const double last = refCase.states.back().tsince;
            // The probe time is one more step of the last spacing; for example, rows at 1380 and
            // 1440 give a probe at 1500.
            const double step = last - refCase.states[refCase.states.size() - 2].tsince;
            EXPECT_FALSE(sgp4(*rec, last + step).has_value()) << refCase.satnum;
            EXPECT_EQ(rec->error.load(), stop->second) << refCase.satnum;
        }
    }

    // This pins the exact set of near-earth numbers. If createSatRec marks a different set of
    // records with 'n', the test fails here instead of quietly comparing fewer cases.
    EXPECT_EQ(compared,
              (std::set<std::int64_t>{5, 6251, 22312, 28057, 28350, 28872, 29141, 29238, 88888}));
}

TEST(SGP4VerificationTest, NearEarthCasesAgreeWithinATenthOfAKilometreWithDefaultConstants)
{
    const Loaded data = loadOrSkip();
    if (data.cases.empty()) {
        GTEST_SKIP() << "verification data of python3-sgp4 not installed";
    }
    std::map<std::int64_t, int> seen;
    int comparedStates = 0;
    for (const auto& refCase : data.cases) {
        const TLEData* set = findSet(data.sets, refCase.satnum, seen[refCase.satnum]++);
        ASSERT_NE(set, nullptr);
        // No gravity constants are passed here, so the record is built with createSatRec's
        // default, unlike the WGS-72 record of the first test.
        const auto rec = TLEParser::createSatRec(*set);
        ASSERT_NE(rec, nullptr);
        if (rec->method != 'n') {
            continue;
        }
        for (const auto& state : refCase.states) {
            SCOPED_TRACE(testing::Message() << refCase.satnum << " at " << state.tsince << " min");
            const auto result = sgp4(*rec, state.tsince);
            ASSERT_TRUE(result.has_value());
            for (int i = 0; i < 3; ++i) {
                EXPECT_NEAR(result->position[static_cast<std::size_t>(i)],
                            state.position[static_cast<std::size_t>(i)], 0.1);
            }
            ++comparedStates;
        }
    }
    // Keeps the test from passing with nothing checked when the data yield few or no near-earth
    // states.
    EXPECT_GT(comparedStates, 100);
}

} // namespace
} // namespace zelvane
