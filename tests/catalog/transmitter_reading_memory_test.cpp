/*
 * Checks that the record-by-record readers and the writer of transmitter data give exactly what a
 * whole nlohmann::json document gives for the same input, and that running out of memory at any
 * allocation reaches the caller as std::bad_alloc. The ThroughADocument helpers produce the
 * reference result. readUntilItCompletes repeats each reading under an AllocationLimit of 0, 1, 2…
 * allocations until one finishes, then compares it through sameRecords, which compares member
 * tuples built by fields. Each test also counts how many inputs the reference accepts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <new>
#include <tuple>

#include "catalog/satnogs_fetch.h"
#include "catalog/transmitter.h"
#include "tests/support/allocation_limit.h"

namespace zelvane {
namespace {

using nlohmann::json;
using test::AllocationLimit;

// The answer read through a document built whole, as it was: what the
// record-by-record readers must still give (which lists count, which
// records, and each member, whatever the order, nesting or repetition).
std::optional<std::vector<SatNOGSTransmitter>> answerThroughADocument(std::string_view text)
{
    // The parse does not throw. A discarded value or a non-array top level is no answer, and any
    // element that fromJson rejects rejects the whole answer.
    const auto value = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded() || !value.is_array()) {
        return std::nullopt;
    }
    std::vector<SatNOGSTransmitter> records;
    for (const auto& element : value) {
        auto record = SatNOGSTransmitter::fromJson(element);
        if (!record) {
            return std::nullopt;
        }
        records.push_back(std::move(*record));
    }
    return records;
}

std::optional<std::vector<Transmitter>> listThroughADocument(std::string_view text)
{
    // Only the parse is checked here; the array check and each element's shape are left to
    // transmittersFromJson.
    const auto value = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) {
        return std::nullopt;
    }
    return transmittersFromJson(value);
}

// Ties the members by reference, so comparing two tuples compares every listed member with ==.
auto fields(const SatNOGSTransmitter& r)
{
    return std::tie(r.uuid, r.description, r.alive, r.downlink_low, r.downlink_high, r.uplink_low, r.uplink_high,
                    r.mode, r.invert, r.norad_cat_id, r.type);
}

auto fields(const Transmitter& t)
{
    return std::tie(t.freq, t.freqLow, t.freqHigh, t.mode, t.description, t.direction, t.inverting, t.ctcss);
}

template <typename Record>
bool sameRecords(const std::optional<std::vector<Record>>& a, const std::optional<std::vector<Record>>& b)
{
    // Two missing results count as equal, while a present result against a missing one does not.
    if (a.has_value() != b.has_value()) {
        return false;
    }
    if (!a) {
        return true;
    }
    // The four-iterator form of std::equal also requires equal lengths.
    return std::equal(a->begin(), a->end(), b->begin(), b->end(),
                      [](const Record& x, const Record& y) { return fields(x) == fields(y); });
}

// Reads `text` with `read` allowed 0, 1, 2, … allocations until a reading
// completes: each one before it must end in std::bad_alloc reaching this
// caller (an abort ends the whole test program), and the completed one
// must equal `expected`. The number of readings that ran out.
template <typename Result>
int readUntilItCompletes(std::string_view text, Result (*read)(std::string_view), const Result& expected,
                         bool (*same)(const Result&, const Result&))
{
    int ranOut = 0;
    // The bound of 100000 allowed allocations stops a reading that never finishes from looping
    // forever.
    for (long allowed = 0;; ++allowed) {
        if (allowed > 100000) {
            ADD_FAILURE() << "the reading never completed";
            return ranOut;
        }
        std::optional<Result> result;
        try {
            // The limit lives only inside the try block, so the comparison and any failure message
            // below run without it.
            const AllocationLimit limit(allowed);
            result = read(text);
        } catch (const std::bad_alloc&) {
            ++ranOut;
            continue;
        }
        EXPECT_TRUE(same(*result, expected)) << "with " << allowed << " allocations";
        return ranOut;
    }
}

// Which answers count as a list of records stays as it was; only the way
// of reading changed.
TEST(TransmitterReadingMemoryTest, AnAnswerReadRecordByRecordRunsOutOnlyIntoTheCaller)
{
    // Includes unknown members, including a nested object that holds its own alive member. It also
    // has numbers in several written forms and the lowest 64-bit catalogue number.
    const std::string realistic =
        R"([{"uuid":"a1","description":"Mode V/U FM","alive":true,"type":"Transceiver","uplink_low":145850000,)"
        R"("uplink_high":null,"uplink_drift":null,"downlink_low":436795000,"downlink_high":null,"mode":"FM",)"
        R"("mode_id":1,"invert":false,"baud":null,"sat_id":"KPQY-1234","norad_cat_id":43017,)"
        R"("itu_notification":{"urls":["https://example.invalid/a",{"alive":false}]},"unconfirmed":false},)"
        R"({"uuid":"b2","description":"Linear","alive":true,"uplink_low":435030000,"uplink_high":435.06e6,)"
        R"("downlink_low":145930000.0,"downlink_high":145960000,"mode":"USB","invert":true,"norad_cat_id":2.4278e4},)"
        R"({"uuid":"c3","description":"Old beacon","alive":false,"downlink_low":145900000,"mode":null,)"
        R"("norad_cat_id":-9223372036854775808,"type":"Transmitter"}])";
    // Duplicated members must resolve exactly as the document reading resolves them, whichever one
    // that keeps.
    const std::string answers[] = {
        // valid lists
        realistic,
        "[]",
        " \n[ ]\t",
        R"([{"description":"","alive":true}])",
        // not a list
        R"({"detail":"Not found."})",
        R"("[]")",
        "42",
        "null",
        "<html>",
        "",
        "[] []",
        R"([{"description":"x","alive":true})",
        // a record of the wrong shape
        R"([{"description":"x"}])",
        R"([{"description":"x","alive":"true"}])",
        R"([{"description":null,"alive":true}])",
        R"([{"description":"x","alive":true},1])",
        R"([[]])",
        R"([null])",
        R"([{"description":"x","alive":true,"mode":{"name":"FM"}}])",
        R"([{"description":"x","alive":true,"downlink_low":"145800000"}])",
        R"([{"description":"x","alive":true,"invert":0}])",
        R"([{"description":"x","alive":true,"norad_cat_id":25544.5}])",
        R"([{"description":"x","alive":true,"norad_cat_id":9223372036854775808}])",
        R"([{"description":"x","alive":true,"uuid":["a"]}])",
        // nested extra members, and members given twice
        R"([{"description":"x","alive":true,"extra":{"alive":"no","description":5,"deep":[{"mode":1},[null]]},)"
        R"("more":[[1,2],{"uplink_low":"x"}],"downlink_low":1e3}])",
        R"([{"description":"x","alive":true,"mode":"USB","mode":{"x":1}}])",
        R"([{"description":"x","alive":true,"mode":{"x":[1]},"mode":"USB"}])",
        R"([{"description":"a","description":"b","alive":false,"alive":true,"invert":null}])",
    };
    int valid = 0;
    for (const auto& text : answers) {
        SCOPED_TRACE(text);
        const auto expected = answerThroughADocument(text);
        valid += expected.has_value();
        // The reference result is computed without a limit, so only the record-by-record reading
        // runs under it.
        const int ranOut = readUntilItCompletes(text, &SatNOGSFetch::decodeAnswer, expected,
                                                &sameRecords<SatNOGSTransmitter>);
        if (text == realistic) {
            ASSERT_TRUE(expected);
            EXPECT_EQ(expected->size(), 3u);
            // More than eight exhausted readings show the reading allocates at many steps, and
            // each of those steps must throw into the caller.
            EXPECT_GT(ranOut, 8) << "memory ran out at every step of the reading";
        }
    }
    // The reference reading accepts seven of these answers.
    EXPECT_EQ(valid, 7);
}

TEST(TransmitterReadingMemoryTest, ACachedListReadElementByElementRunsOutOnlyIntoTheCaller)
{
    // Mixes a null freq_low, a string inverting, a CTCSS tone and nested unknown members. What
    // decodeTransmitterList makes of each must match transmittersFromJson.
    const std::string full =
        R"([{"freq":145800000,"mode":"FM","description":"Voice","direction":"down","inverting":false,"id":"x"},)"
        R"({"freq_low":435030000.0,"freq_high":4.3506e8,"mode":"USB","description":"Lin [DL]","direction":"down",)"
        R"("inverting":true},{"freq":145850000,"freq_low":null,"mode":"FM","description":"","direction":"up",)"
        R"("inverting":"yes","ctcss":67.0,"extra":{"mode":5,"freq":"x","list":[{}]}}])";
    const std::string lists[] = {
        // valid lists
        full,
        "[]",
        R"([{"mode":"","description":"","direction":"sideways","inverting":{"a":[true]}}])",
        R"([{"mode":"FM","description":"d","direction":"down","inverting":null,"inverting":true}])",
        // not a list
        R"({"freq":1,"mode":"FM","description":"d","direction":"down"})",
        "\"x\"",
        "",
        R"([{"mode":"FM","description":"d","direction":"down"}, ])",
        // an element of the wrong shape
        R"([{"description":"d","direction":"down"}])",
        R"([{"mode":null,"description":"d","direction":"down"}])",
        R"([{"freq":"1","mode":"FM","description":"d","direction":"down"}])",
        R"([{"mode":"FM","description":"d","direction":"down","ctcss":true}])",
        R"([{"mode":"FM","description":"d","direction":"down"},5])",
        R"([[{"mode":"FM","description":"d","direction":"down"}]])",
        R"([{"mode":"FM","description":"d","direction":"down","mode":["FM"]}])",
    };
    int valid = 0;
    for (const auto& text : lists) {
        SCOPED_TRACE(text);
        const auto expected = listThroughADocument(text);
        valid += expected.has_value();
        const int ranOut =
            readUntilItCompletes(text, &decodeTransmitterList, expected, &sameRecords<Transmitter>);
        if (text == full) {
            ASSERT_TRUE(expected);
            EXPECT_EQ(expected->size(), 3u);
            EXPECT_GT(ranOut, 10) << "memory ran out at every step of the reading";
        }
    }
    // The reference reading accepts four of these lists.
    EXPECT_EQ(valid, 4);
}

// The list file keeps the text a document's dump gave it, and writing it
// only ever runs out into the caller.
TEST(TransmitterReadingMemoryTest, AListIsWrittenAsTheDocumentWroteItAndRunsOutOnlyIntoTheCaller)
{
    const double inf = std::numeric_limits<double>::infinity();
    const std::optional<double> none;
    // The lists hold an empty list, then values with quotes, backslashes, a control character,
    // UTF-8 text, negative zero and extreme magnitudes. They also hold an infinite frequency and a
    // description with an invalid UTF-8 byte.
    const std::vector<std::vector<Transmitter>> lists = {
        {},
        {Transmitter(145.8e6, none, none, "FM", "Voice", "down"),
         Transmitter(none, 435030000.5, 4.3506e8, "USB", "Lin \"DL\" \\ \t\x01 \xc3\xa9 \xe2\x80\x94", "down", true),
         Transmitter(1e-7, none, 1e300, "", "", "up", false, 67.0),
         Transmitter(-0.0, -12.25, none, "CW", "", "elsewhere", true, 0.0)},
        {Transmitter(inf, none, none, "FM", "Voice", "down")},
        {Transmitter(145.8e6, none, none, "FM", "Voice", "down"),
         Transmitter(none, none, none, "FM", "Bad \xff text", "down")},
    };
    for (const auto& list : lists) {
        const auto document = transmittersToJson(list);
        std::optional<std::string> expected;
        if (document) {
            try {
                // dump throws json::exception on invalid UTF-8 by default. The expected text then
                // stays empty, and encodeTransmitterList must give nothing as well.
                expected = document->dump();
            } catch (const json::exception&) {
            }
        }
        SCOPED_TRACE(expected.value_or("<nothing>"));
        EXPECT_EQ(encodeTransmitterList(list), expected);
        int ranOut = 0;
        for (long allowed = 0;; ++allowed) {
            ASSERT_LT(allowed, 100000) << "the writing never completed";
            try {
                std::optional<std::string> text;
                {
                    // The inner block ends the limit before the comparison below allocates.
                    const AllocationLimit limit(allowed);
                    text = encodeTransmitterList(list);
                }
                EXPECT_EQ(text, expected) << "with " << allowed << " allocations";
                break;
            } catch (const std::bad_alloc&) {
                ++ranOut;
            }
        }
        // Only the four-element list is large enough to need more than ten exhausted writings.
        if (list.size() == 4) {
            EXPECT_GT(ranOut, 10) << "memory ran out at every step of the writing";
        }
    }
}

} // namespace
} // namespace zelvane
