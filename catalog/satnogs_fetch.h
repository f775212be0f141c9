#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "catalog/transmitter.h"
#include "platform/completion.h"

namespace zelvane {

// One record of the transmitter database service. Read strictly: a member
// of the wrong JSON type fails the record; missing or null optional members
// are absent.
struct SatNOGSTransmitter {
    std::optional<std::string> uuid;
    std::string description;
    bool alive = false;
    std::optional<double> downlink_low;
    std::optional<double> downlink_high;
    std::optional<double> uplink_low;
    std::optional<double> uplink_high;
    std::optional<std::string> mode;
    std::optional<bool> invert;
    std::optional<std::int64_t> norad_cat_id;
    std::optional<std::string> type;

    static std::optional<SatNOGSTransmitter> fromJson(const nlohmann::json& value);
    // Members in field order, absent optional ones left out; absent when a
    // present number is not finite.
    std::optional<nlohmann::ordered_json> toJson() const;
};

// Client of the public transmitter database service. Every outcome reaches
// the caller through its completion, called exactly once, later, on the
// main thread, whatever the address (one that cannot be formed or fetched
// fails like any other). Any failure gives an empty result; nothing is
// retried or remembered. A request that cannot be made throws at the call,
// and then nothing is called.
namespace SatNOGSFetch {

inline constexpr const char* defaultHost = "https://db.satnogs.org";
inline constexpr const char* transmittersPath = "/api/transmitters/";

// The service's transmitter list address (host and "/api/transmitters/").
std::string baseURL();
// Points the client at another service root (tests use a local server);
// an empty text goes back to the public host.
void setHost(std::string host);

std::string transmittersURL(std::int64_t noradId);
std::string allActiveURL();

using TransmittersCompletion = std::function<void(std::vector<Transmitter>)>;
using AllActiveCompletion = std::function<void(std::map<std::int64_t, std::vector<Transmitter>>)>;

// What a caller does with the list off the main thread, after reading it
// and before its completion (keeping it in a cache, say).
using TransmittersStep = std::function<std::vector<Transmitter>(std::vector<Transmitter>)>;

// The live transmitters of one satellite, in the service's order. With an
// owner, the completion is not called once the owner is gone.
void fetchTransmitters(std::int64_t noradId, platform::Owner owner, TransmittersCompletion completion,
                       TransmittersStep then = {});
void fetchTransmitters(std::int64_t noradId, TransmittersCompletion completion, TransmittersStep then = {});
// The live transmitters of every satellite, grouped by catalogue number.
void fetchAllActive(platform::Owner owner, AllActiveCompletion completion);
void fetchAllActive(AllActiveCompletion completion);

// An answer body as the service's list of records; absent unless it is a
// JSON array whose every element is a valid record. Read record by record
// as it is parsed: running out of memory throws std::bad_alloc, with
// nothing left behind that needs memory to be torn down.
std::optional<std::vector<SatNOGSTransmitter>> decodeAnswer(std::string_view body);
// The downlink and the uplink of one record (either may be missing). When
// both exist their descriptions end in " (DL)" and " (UL)", which the
// transponder pairing relies on to join them again.
std::vector<Transmitter> convertTransmitterEntry(const SatNOGSTransmitter& record);

} // namespace SatNOGSFetch
} // namespace zelvane
