/*
 * Tests the client for the public SatNOGS transmitter database: address building and the host
 * override, strict reading of single records and whole answers, the split of a record into
 * downlink and uplink Transmitter entries, and the asynchronous fetches against a local
 * HttpTestServer. The host is set through a static setter that persists between tests, so the
 * server fixture points it at the local server in SetUp and restores the default in TearDown. Each
 * asynchronous completion is gathered into a shared Outcome. The tests wait for it to arrive, then
 * wait briefly more so that a second completion would be counted.
 */
#include <gtest/gtest.h>

#include <QThread>
#include <atomic>
#include <limits>
#include <memory>
#include <mutex>

#include "catalog/satnogs_fetch.h"
#include "catalog/transponder.h"
#include "platform/http.h"
#include "tests/support/http_test_server.h"
#include "tests/support/test_support.h"

namespace zelvane {
namespace {

using nlohmann::json;
using test::HttpTestServer;

// Parses the text and fails the current test if fromJson rejects it. It then returns a
// default-constructed record so the caller can go on and report its own mismatches.
SatNOGSTransmitter record(const char* text)
{
    auto r = SatNOGSTransmitter::fromJson(json::parse(text));
    EXPECT_TRUE(r) << text;
    return r.value_or(SatNOGSTransmitter{});
}

TEST(SatNOGSFetch, AddressesUseThePublicHostUnlessRedirected)
{
    EXPECT_EQ(SatNOGSFetch::baseURL(), "https://db.satnogs.org/api/transmitters/");
    EXPECT_EQ(SatNOGSFetch::transmittersURL(25544),
              "https://db.satnogs.org/api/transmitters/?format=json&satellite__norad_cat_id=25544");
    // A negative catalogue number goes into the query unchanged; building the address checks no
    // range.
    EXPECT_EQ(SatNOGSFetch::transmittersURL(-1),
              "https://db.satnogs.org/api/transmitters/?format=json&satellite__norad_cat_id=-1");
    EXPECT_EQ(SatNOGSFetch::allActiveURL(), "https://db.satnogs.org/api/transmitters/?format=json&alive=true");
    // The address is only compared as text here. setHost replaces everything before the fixed API
    // path.
    SatNOGSFetch::setHost("http://127.0.0.1:9");
    EXPECT_EQ(SatNOGSFetch::baseURL(), "http://127.0.0.1:9/api/transmitters/");
    // An empty host brings back the default, which later tests rely on because the setting
    // outlives this test.
    SatNOGSFetch::setHost("");
    EXPECT_EQ(SatNOGSFetch::baseURL(), "https://db.satnogs.org/api/transmitters/");
}

TEST(SatNOGSFetch, RecordsAreReadStrictly)
{
    // Frequencies written as an integer, a fraction and an exponent all read as doubles, and a
    // null member becomes an empty optional. The catalogue number written as 24278.0 must read as
    // the whole number 24278.
    const auto full = record(R"({"uuid":"abc","description":"Mode V/U","alive":true,"downlink_low":435800000,
        "downlink_high":435900000.5,"uplink_low":145.9e6,"uplink_high":null,"mode":"USB","invert":true,
        "norad_cat_id":24278.0,"type":"Transponder","service":"Amateur","baud":null})");
    EXPECT_EQ(full.uuid, "abc");
    EXPECT_EQ(full.downlink_low, 435800000.0);
    EXPECT_EQ(full.downlink_high, 435900000.5);
    EXPECT_EQ(full.uplink_low, 145.9e6);
    EXPECT_FALSE(full.uplink_high);
    EXPECT_EQ(full.invert, true);
    EXPECT_EQ(full.norad_cat_id, 24278);
    // toJson leaves out empty members instead of writing null, and reading its text back gives the
    // same values.
    const auto written = full.toJson();
    ASSERT_TRUE(written);
    EXPECT_FALSE(written->contains("uplink_high"));
    const auto again = SatNOGSTransmitter::fromJson(json::parse(written->dump()));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->downlink_high, full.downlink_high);
    EXPECT_EQ(again->norad_cat_id, full.norad_cat_id);

    // Each of these is rejected: description or alive missing or null, a member of the wrong JSON
    // type, a fractional or out-of-range catalogue number, or a top-level value that is not an
    // object.
    for (const char* bad : {
             R"({"alive":true})",
             R"({"description":null,"alive":true})",
             R"({"description":"x"})",
             R"({"description":"x","alive":null})",
             R"({"description":"x","alive":"true"})",
             R"({"description":"x","alive":true,"downlink_low":"145800000"})",
             R"({"description":"x","alive":true,"mode":5})",
             R"({"description":"x","alive":true,"invert":0})",
             R"({"description":"x","alive":true,"norad_cat_id":25544.5})",
             R"({"description":"x","alive":true,"norad_cat_id":9223372036854775808})",
             R"({"description":"x","alive":true,"norad_cat_id":-9223372036854775809})",
             R"({"description":"x","alive":true,"uuid":1})",
             R"([])",
         }) {
        EXPECT_FALSE(SatNOGSTransmitter::fromJson(json::parse(bad))) << bad;
    }
    // One bad record fails the whole answer rather than being skipped.
    EXPECT_FALSE(SatNOGSFetch::decodeAnswer(R"([{"description":"x","alive":true},{"alive":true}])"));

    // A catalogue number in an answer is a whole number within the 64-bit
    // range however it is written, below the range as above it; a
    // frequency takes any number.
    const std::int64_t least = std::numeric_limits<std::int64_t>::min();
    const std::int64_t most = std::numeric_limits<std::int64_t>::max();
    // Each entry gives extra members spliced into an otherwise valid record, and nullopt means the
    // whole answer must be rejected. 2.4278e4 reads as 24278, and both ends of the range are kept
    // even when written with .0. One past either end, -9223372036854776000, a value just above a
    // whole number, and 1e-400 are rejected. The last entry shows that the range rule applies only
    // to the catalogue number, since a downlink_low below the range still reads.
    const struct {
        const char* members;
        std::optional<std::int64_t> noradCatId;
    } numbers[] = {
        {R"("norad_cat_id":24278)", 24278},
        {R"("norad_cat_id":2.4278e4)", 24278},
        {R"("norad_cat_id":-9223372036854775808)", least},
        {R"("norad_cat_id":-9223372036854775808.0)", least},
        {R"("norad_cat_id":9223372036854775807)", most},
        {R"("norad_cat_id":9223372036854775807.0)", most},
        {R"("norad_cat_id":-9223372036854775809)", std::nullopt},
        {R"("norad_cat_id":-9223372036854776000)", std::nullopt},
        {R"("norad_cat_id":-9223372036854775809.0)", std::nullopt},
        {R"("norad_cat_id":-92233720368547758090e-1)", std::nullopt},
        {R"("norad_cat_id":9223372036854775808)", std::nullopt},
        {R"("norad_cat_id":18446744073709551616)", std::nullopt},
        {R"("norad_cat_id":24278.00000000000001)", std::nullopt},
        {R"("norad_cat_id":1e-400)", std::nullopt},
        {R"("norad_cat_id":7,"downlink_low":-9223372036854775809)", 7},
    };
    for (const auto& n : numbers) {
        const auto answer =
            SatNOGSFetch::decodeAnswer(std::string(R"([{"description":"x","alive":true,)") + n.members + "}]");
        // Presence is asserted first so that at(0) below only runs on a decoded answer.
        ASSERT_EQ(answer.has_value(), n.noradCatId.has_value()) << n.members;
        if (answer) {
            EXPECT_EQ(answer->at(0).norad_cat_id, n.noradCatId) << n.members;
        }
    }
    // An object, such as the service's not-found reply, or non-JSON text is not an answer, while
    // an empty list is a valid answer with no records.
    EXPECT_FALSE(SatNOGSFetch::decodeAnswer(R"({"detail":"Not found."})"));
    EXPECT_FALSE(SatNOGSFetch::decodeAnswer("<html>"));
    EXPECT_TRUE(SatNOGSFetch::decodeAnswer("[]"));
}

TEST(SatNOGSFetch, RecordConversion)
{
    // Describes one expected entry: freq is set for a single frequency, low and high are set for a
    // range, and no case here expects both.
    struct Expected {
        std::optional<double> freq, low, high;
        const char* description;
        const char* direction;
    };
    struct Case {
        const char* text;
        std::vector<Expected> out;
    };
    const std::optional<double> none;
    // Equal low and high ends collapse to one frequency (Beacon), and a reversed range is kept as
    // given (Odd). A record with both directions yields the downlink entry first and then the
    // uplink one, with " (DL)" and " (UL)" appended even to an empty description. An uplink-only
    // record keeps its plain description, and a record with only high ends yields nothing.
    const Case cases[] = {
        {R"({"description":"Beacon","alive":true,"downlink_low":145800000,"downlink_high":145800000})",
         {{145800000.0, none, none, "Beacon", "down"}}},
        {R"({"description":"Odd","alive":true,"downlink_low":435900000,"downlink_high":435800000})",
         {{none, 435900000.0, 435800000.0, "Odd", "down"}}},
        {R"({"description":"Lin","alive":true,"downlink_low":435800000,"downlink_high":435900000,
             "uplink_low":145900000,"uplink_high":146000000})",
         {{none, 435800000.0, 435900000.0, "Lin (DL)", "down"}, {none, 145900000.0, 146000000.0, "Lin (UL)", "up"}}},
        {R"({"description":"Rpt","alive":true,"downlink_low":436795000,"uplink_low":145850000})",
         {{436795000.0, none, none, "Rpt (DL)", "down"}, {145850000.0, none, none, "Rpt (UL)", "up"}}},
        {R"({"description":"","alive":true,"downlink_low":1,"uplink_low":2})",
         {{1.0, none, none, " (DL)", "down"}, {2.0, none, none, " (UL)", "up"}}},
        {R"({"description":"Up only","alive":true,"uplink_low":145850000})", {{145850000.0, none, none, "Up only", "up"}}},
        {R"({"description":"High only","alive":true,"downlink_high":145850000,"uplink_high":1})", {}},
    };
    for (const auto& c : cases) {
        const auto out = SatNOGSFetch::convertTransmitterEntry(record(c.text));
        ASSERT_EQ(out.size(), c.out.size()) << c.text;
        for (std::size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(out[i].freq, c.out[i].freq) << c.text;
            EXPECT_EQ(out[i].freqLow, c.out[i].low) << c.text;
            EXPECT_EQ(out[i].freqHigh, c.out[i].high) << c.text;
            EXPECT_EQ(out[i].description, c.out[i].description) << c.text;
            EXPECT_EQ(out[i].direction, c.out[i].direction) << c.text;
            // No record in these cases produces a CTCSS tone.
            EXPECT_FALSE(out[i].ctcss) << c.text;
        }
    }

    // A null mode becomes "FM" and a null invert means not inverting.
    const auto defaults = SatNOGSFetch::convertTransmitterEntry(
        record(R"({"description":"x","alive":true,"downlink_low":1,"mode":null,"invert":null})"));
    EXPECT_EQ(defaults.at(0).mode, "FM");
    EXPECT_FALSE(defaults.at(0).inverting);
    // The mode text is copied as written, case and trailing space included, and invert is applied
    // to both halves.
    const auto inverted = SatNOGSFetch::convertTransmitterEntry(
        record(R"({"description":"x","alive":true,"downlink_low":1,"uplink_low":2,"mode":"usb ","invert":true})"));
    EXPECT_EQ(inverted.at(0).mode, "usb ");
    EXPECT_TRUE(inverted.at(0).inverting);
    EXPECT_TRUE(inverted.at(1).inverting);

    // The two halves of a record with a sloppy uplink width pair again by name.
    const auto halves = SatNOGSFetch::convertTransmitterEntry(record(
        R"({"description":"Mode U/V","alive":true,"downlink_low":435030000,"downlink_high":435060000,
            "uplink_low":145900000,"uplink_high":145935000,"mode":"LSB","invert":true})"));
    // The downlink spans 435060000 − 435030000 = 30000 Hz and the uplink 145935000 − 145900000 =
    // 35000 Hz. The two entries still form a single selection.
    const auto selections = buildTransmitterSelections(halves);
    ASSERT_EQ(selections.size(), 1u);
    EXPECT_TRUE(selections[0].isPair());
}

// Collects the one completion of an asynchronous call.
template <typename T>
struct Outcome {
    // Guards every member below, since the test reads them while a completion may still be
    // arriving.
    std::mutex mutex;
    std::optional<T> value;
    int calls = 0;
    bool onCallerThread = false;

    auto callback(QThread* caller)
    {
        // Captures this as a raw pointer, so the Outcome must outlive the call. The tests keep it
        // in a shared_ptr and wait for arrival before letting it go.
        return [this, caller](T v) {
            std::lock_guard lock(mutex);
            ++calls;
            // Records whether the latest completion ran on the thread that started the call.
            onCallerThread = QThread::currentThread() == caller;
            value = std::move(v);
        };
    }
    bool arrived()
    {
        std::lock_guard lock(mutex);
        return calls > 0;
    }
};

class SatNOGSFetchServerTest : public ::testing::Test {
protected:
    void SetUp() override { SatNOGSFetch::setHost(server_.url()); }
    void TearDown() override { SatNOGSFetch::setHost(""); }

    // Starts one fetch and waits for its completion, then waits 20 ms more so that a duplicate
    // completion would show in calls. It gives an empty list if nothing arrived.
    std::vector<Transmitter> fetch(std::int64_t id)
    {
        auto outcome = std::make_shared<Outcome<std::vector<Transmitter>>>();
        SatNOGSFetch::fetchTransmitters(id, outcome->callback(QThread::currentThread()));
        EXPECT_TRUE(test::waitUntil([&] { return outcome->arrived(); }));
        test::spinFor(std::chrono::milliseconds(20));
        EXPECT_EQ(outcome->calls, 1);
        EXPECT_TRUE(outcome->onCallerThread) << "answers come on the main thread";
        return outcome->value.value_or(std::vector<Transmitter>{});
    }

    // Builds the path and query that the server's responses are keyed on, matching transmittersURL
    // without the host.
    static std::string target(std::int64_t id)
    {
        return "/api/transmitters/?format=json&satellite__norad_cat_id=" + std::to_string(id);
    }

    HttpTestServer server_;
};

TEST_F(SatNOGSFetchServerTest, LiveRecordsOfOneSatelliteInAnswerOrder)
{
    // The dead record is dropped, the record with no frequencies yields nothing, and the repeater
    // splits into two entries. The answer order is kept, and each fetch makes exactly one request.
    server_.setResponse(target(-1), 200, R"([
        {"description":"Dead","alive":false,"downlink_low":1},
        {"description":"Rpt","alive":true,"downlink_low":436795000,"uplink_low":145850000},
        {"description":"Nothing","alive":true},
        {"description":"Beacon","alive":true,"downlink_low":435100000,"mode":"CW"}])");
    const auto list = fetch(-1);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].description, "Rpt (DL)");
    EXPECT_EQ(list[1].description, "Rpt (UL)");
    EXPECT_EQ(list[2].description, "Beacon");
    EXPECT_EQ(server_.requestCount(target(-1)), 1);
}

TEST_F(SatNOGSFetchServerTest, AnyFailureGivesAnEmptyList)
{
    struct Case {
        int status;
        const char* body;
    };
    // Each case in this table yields an empty list. Every case is served on its own catalogue
    // number, counting up from 1000, so no earlier response can answer a later fetch.
    const Case cases[] = {
        {200, R"([{"description":"x","alive":true,"downlink_low":1},{"alive":true,"downlink_low":2}])"},
        {200, R"({"detail":"Not found."})"},
        {200, "not json"},
        {200, ""},
        {500, "[]"},
        {404, R"([{"description":"x","alive":false,"downlink_low":1}])"},
    };
    std::int64_t id = 1000;
    for (const auto& c : cases) {
        server_.setResponse(target(id), c.status, c.body);
        EXPECT_TRUE(fetch(id).empty()) << c.body;
        ++id;
    }
    // An error status is not looked at: a record list in its body is used.
    server_.setResponse(target(id), 503, R"([{"description":"x","alive":true,"downlink_low":1}])");
    EXPECT_EQ(fetch(id).size(), 1u);

    // With no listener on the port, a failed connection also yields an empty list.
    SatNOGSFetch::setHost("http://127.0.0.1:" + std::to_string(HttpTestServer::unusedPort()));
    EXPECT_TRUE(fetch(7).empty());
}

// An address that cannot be formed fails like one that cannot be fetched:
// nothing is called before the call returns, and then the completion runs
// once, on the main thread, with nothing.
TEST_F(SatNOGSFetchServerTest, UnusableAddressesFailLaterAndOnce)
{
    using Map = std::map<std::int64_t, std::vector<Transmitter>>;
    // formable says whether Http::isValidUrl accepts the address built from the host. The first
    // two cases cannot be formed, and the rest are well formed but fail when fetched.
    const struct {
        const char* label;
        std::string host;
        bool formable;
    } cases[] = {
        {"space in the host", "http://bad host", false},
        {"unclosed bracket", "http://[::1", false},
        {"relative", "nohost", true},
        {"unknown scheme", "gopher://127.0.0.1", true},
        {"nobody listening", "http://127.0.0.1:" + std::to_string(HttpTestServer::unusedPort()), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        SatNOGSFetch::setHost(c.host);
        // Asserting formability makes sure each case really goes down the path its label names.
        ASSERT_EQ(platform::Http::isValidUrl(SatNOGSFetch::transmittersURL(25544)), c.formable);
        auto one = std::make_shared<Outcome<std::vector<Transmitter>>>();
        auto all = std::make_shared<Outcome<Map>>();
        SatNOGSFetch::fetchTransmitters(25544, one->callback(QThread::currentThread()));
        // Checked straight after the call: the completion is deferred even when the address is
        // rejected at once.
        EXPECT_FALSE(one->arrived()) << "called before the call returned";
        SatNOGSFetch::fetchAllActive(all->callback(QThread::currentThread()));
        EXPECT_FALSE(all->arrived()) << "called before the call returned";
        ASSERT_TRUE(test::waitUntil([&] { return one->arrived() && all->arrived(); }));
        test::spinFor(std::chrono::milliseconds(20));
        // Takes both mutexes together, in one deadlock-free acquisition.
        std::scoped_lock lock(one->mutex, all->mutex);
        EXPECT_EQ(one->calls, 1);
        EXPECT_EQ(all->calls, 1);
        EXPECT_TRUE(one->onCallerThread && all->onCallerThread) << "failures come on the main thread";
        EXPECT_TRUE(one->value->empty());
        EXPECT_TRUE(all->value->empty());
    }
}

TEST_F(SatNOGSFetchServerTest, AllActiveGroupsByCatalogueNumber)
{
    // The record without a catalogue number and the dead record are dropped. A live record with no
    // frequencies still creates an empty entry for its number, 42, and records sharing number 7530
    // keep answer order.
    server_.setResponse("/api/transmitters/?format=json&alive=true", 200, R"([
        {"description":"A1","alive":true,"downlink_low":1,"norad_cat_id":7530},
        {"description":"No number","alive":true,"downlink_low":2},
        {"description":"Dead","alive":false,"downlink_low":3,"norad_cat_id":99},
        {"description":"Silent","alive":true,"norad_cat_id":42},
        {"description":"A2","alive":true,"uplink_low":4,"norad_cat_id":7530}])");
    using Map = std::map<std::int64_t, std::vector<Transmitter>>;
    auto outcome = std::make_shared<Outcome<Map>>();
    SatNOGSFetch::fetchAllActive(outcome->callback(QThread::currentThread()));
    ASSERT_TRUE(test::waitUntil([&] { return outcome->arrived(); }));
    const Map& map = *outcome->value;
    ASSERT_EQ(map.size(), 2u);
    ASSERT_EQ(map.at(7530).size(), 2u);
    EXPECT_EQ(map.at(7530)[0].description, "A1");
    EXPECT_EQ(map.at(7530)[1].description, "A2");
    EXPECT_TRUE(map.at(42).empty());

    // A single record lacking a description fails the whole answer, and the map comes back empty.
    server_.setResponse("/api/transmitters/?format=json&alive=true", 200, R"([{"alive":true}])");
    auto failed = std::make_shared<Outcome<Map>>();
    SatNOGSFetch::fetchAllActive(failed->callback(QThread::currentThread()));
    ASSERT_TRUE(test::waitUntil([&] { return failed->arrived(); }));
    EXPECT_TRUE(failed->value->empty());
}

} // namespace
} // namespace zelvane
