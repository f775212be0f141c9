#include "catalog/satnogs_fetch.h"

#include <array>
#include <cmath>
#include <exception>
#include <limits>
#include <mutex>
#include <span>

#include "base/numeric_text.h"
#include "platform/http.h"
#include "platform/json_records.h"

namespace zelvane {

namespace {

using Json = nlohmann::json;

std::mutex& hostMutex()
{
    static std::mutex m;
    return m;
}

std::string& hostOverride()
{
    static std::string host;
    return host;
}

Transmitter makeLink(const SatNOGSTransmitter& record, double low, const std::optional<double>& high,
                     const char* suffix, bool both, const char* direction)
{
    const std::string mode = record.mode.value_or("FM");
    const bool inverting = record.invert.value_or(false);
    const std::string description = both ? record.description + suffix : record.description;
    if (!high || *high == low) {
        return Transmitter(low, std::nullopt, std::nullopt, mode, description, direction, inverting);
    }
    return Transmitter(std::nullopt, low, *high, mode, description, direction, inverting);
}

// The members of a record, in the order of SatNOGSTransmitter.
enum Field : std::size_t {
    kUuid,
    kDescription,
    kAlive,
    kDownlinkLow,
    kDownlinkHigh,
    kUplinkLow,
    kUplinkHigh,
    kMode,
    kInvert,
    kNoradCatId,
    kType,
    kFieldCount,
};

constexpr std::array<std::string_view, kFieldCount> kFieldNames{
    "uuid", "description", "alive", "downlink_low", "downlink_high", "uplink_low",
    "uplink_high", "mode", "invert", "norad_cat_id", "type",
};

using platform::JsonMember;

// The strict member readers again, for members gathered while the answer
// is parsed (the answer is never built as a document).
bool takeString(JsonMember& member, std::optional<std::string>& out)
{
    if (member.absent()) {
        return true;
    }
    if (member.kind != JsonMember::Kind::text) {
        return false;
    }
    out = std::move(member.text);
    return true;
}

template <typename T>
bool take(const JsonMember& member, std::optional<T> (JsonMember::*as)() const, std::optional<T>& out)
{
    if (member.absent()) {
        return true;
    }
    out = (member.*as)();
    return out.has_value();
}

std::optional<SatNOGSTransmitter> recordFrom(std::span<JsonMember> m)
{
    SatNOGSTransmitter r;
    std::optional<std::string> description;
    std::optional<bool> alive;
    if (!takeString(m[kUuid], r.uuid) || !takeString(m[kDescription], description) ||
        !take(m[kAlive], &JsonMember::boolean, alive) ||
        !take(m[kDownlinkLow], &JsonMember::number, r.downlink_low) ||
        !take(m[kDownlinkHigh], &JsonMember::number, r.downlink_high) ||
        !take(m[kUplinkLow], &JsonMember::number, r.uplink_low) ||
        !take(m[kUplinkHigh], &JsonMember::number, r.uplink_high) || !takeString(m[kMode], r.mode) ||
        !take(m[kInvert], &JsonMember::boolean, r.invert) ||
        !take(m[kNoradCatId], &JsonMember::wholeNumber, r.norad_cat_id) || !takeString(m[kType], r.type)) {
        return std::nullopt;
    }
    if (!description || !alive) {
        return std::nullopt; // both are required and may not be null
    }
    r.description = std::move(*description);
    r.alive = *alive;
    return r;
}

// Hands every record of an answer to `take` as soon as it is read; false
// when the answer is not a list of valid records (one bad record spoils
// it, even after the others were taken).
bool readRecords(std::string_view body, const std::function<void(SatNOGSTransmitter&)>& take)
{
    return platform::readJsonRecords(body, kFieldNames, [&take](std::span<JsonMember> members) {
        auto record = recordFrom(members);
        if (!record) {
            return false;
        }
        take(*record);
        return true;
    });
}

} // namespace

std::optional<SatNOGSTransmitter> SatNOGSTransmitter::fromJson(const nlohmann::json& value)
{
    if (!value.is_object()) {
        return std::nullopt;
    }
    // The members as the parser hands them over, so that a document and an
    // answer read record by record follow the same rules.
    std::array<JsonMember, kFieldCount> members;
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        const auto it = value.find(std::string(kFieldNames[i]));
        if (it == value.end()) {
            continue;
        }
        JsonMember& member = members[i];
        switch (it->type()) {
        case Json::value_t::null: member.kind = JsonMember::Kind::null; break;
        case Json::value_t::string:
            member.kind = JsonMember::Kind::text;
            member.text = it->get<std::string>();
            break;
        case Json::value_t::boolean:
            member.kind = JsonMember::Kind::boolean;
            member.truth = it->get<bool>();
            break;
        case Json::value_t::number_integer:
            member.kind = JsonMember::Kind::signedInteger;
            member.signedValue = it->get<std::int64_t>();
            break;
        case Json::value_t::number_unsigned:
            member.kind = JsonMember::Kind::unsignedInteger;
            member.unsignedValue = it->get<std::uint64_t>();
            break;
        case Json::value_t::number_float: {
            member.kind = JsonMember::Kind::fraction;
            member.fractionValue = it->get<double>();
            // The document kept only the double, whose -2^63 may have been
            // written as an integer below the range: that one is refused.
            const auto whole = truncateToInt64(member.fractionValue);
            if (whole && *whole != std::numeric_limits<std::int64_t>::min() &&
                static_cast<double>(*whole) == member.fractionValue) {
                member.fractionWhole = whole;
            }
            break;
        }
        default: member.kind = JsonMember::Kind::other; break;
        }
    }
    return recordFrom(members);
}

std::optional<nlohmann::ordered_json> SatNOGSTransmitter::toJson() const
{
    for (const auto& v : {downlink_low, downlink_high, uplink_low, uplink_high}) {
        if (v && !std::isfinite(*v)) {
            return std::nullopt;
        }
    }
    nlohmann::ordered_json o = nlohmann::ordered_json::object();
    if (uuid) {
        o["uuid"] = *uuid;
    }
    o["description"] = description;
    o["alive"] = alive;
    if (downlink_low) {
        o["downlink_low"] = *downlink_low;
    }
    if (downlink_high) {
        o["downlink_high"] = *downlink_high;
    }
    if (uplink_low) {
        o["uplink_low"] = *uplink_low;
    }
    if (uplink_high) {
        o["uplink_high"] = *uplink_high;
    }
    if (mode) {
        o["mode"] = *mode;
    }
    if (invert) {
        o["invert"] = *invert;
    }
    if (norad_cat_id) {
        o["norad_cat_id"] = *norad_cat_id;
    }
    if (type) {
        o["type"] = *type;
    }
    return o;
}

namespace SatNOGSFetch {

std::string baseURL()
{
    std::lock_guard lock(hostMutex());
    const std::string& host = hostOverride();
    return (host.empty() ? std::string(defaultHost) : host) + transmittersPath;
}

void setHost(std::string host)
{
    std::lock_guard lock(hostMutex());
    hostOverride() = std::move(host);
}

std::string transmittersURL(std::int64_t noradId)
{
    return baseURL() + "?format=json&satellite__norad_cat_id=" + std::to_string(noradId);
}

std::string allActiveURL()
{
    return baseURL() + "?format=json&alive=true";
}

std::optional<std::vector<SatNOGSTransmitter>> decodeAnswer(std::string_view body)
{
    std::vector<SatNOGSTransmitter> records;
    if (!readRecords(body, [&records](SatNOGSTransmitter& record) { records.push_back(std::move(record)); })) {
        return std::nullopt;
    }
    return records;
}

std::vector<Transmitter> convertTransmitterEntry(const SatNOGSTransmitter& record)
{
    // Only the low edges tell whether a record has a link at all.
    const bool both = record.downlink_low && record.uplink_low;
    std::vector<Transmitter> out;
    if (record.downlink_low) {
        out.push_back(makeLink(record, *record.downlink_low, record.downlink_high, " (DL)", both, "down"));
    }
    if (record.uplink_low) {
        out.push_back(makeLink(record, *record.uplink_low, record.uplink_high, " (UL)", both, "up"));
    }
    return out;
}

namespace {
// One GET of a record list, read into the caller's result by `read`. The
// status is deliberately not looked at: whatever body arrived is the
// answer, and one that is not a record list (or a transport failure) gives
// the completion an empty result.
template <typename Result>
void fetchRecords(const std::string& url, platform::Owner owner, std::optional<Result> (*read)(std::string_view),
                  std::function<void(Result)> completion, std::function<Result(Result)> then = {})
{
    // Even text that is no address at all is handed to the request, whose
    // reply is made before anything else: its failure then comes later, on
    // the main thread, like any other, and never into a caller that has not
    // yet finished making the request.
    platform::Http::get<Result>(
        url, std::move(owner),
        [read, then = std::move(then)](platform::HttpResult result) {
            Result answer;
            if (!result.error) {
                if (auto records = read(result.body)) {
                    answer = std::move(*records);
                }
            }
            result.body = std::string(); // the text goes before the caller's own work
            return then ? then(std::move(answer)) : answer;
        },
        [completion = std::move(completion)](platform::Outcome<Result> outcome) {
            // An answer whose reading gave out (memory) is a failure like
            // any other: the caller still hears, with nothing.
            completion(outcome.value ? std::move(*outcome.value) : Result{});
        });
}

// Records are converted as they are read, so that the answer's records
// never stand beside its transmitters all at once.
std::optional<std::vector<Transmitter>> liveTransmitters(std::string_view body)
{
    std::vector<Transmitter> list;
    const bool whole = readRecords(body, [&list](SatNOGSTransmitter& record) {
        if (!record.alive) {
            return;
        }
        for (auto& t : convertTransmitterEntry(record)) {
            list.push_back(std::move(t));
        }
    });
    if (!whole) {
        return std::nullopt;
    }
    return list;
}

std::optional<std::map<std::int64_t, std::vector<Transmitter>>> liveTransmittersByNumber(std::string_view body)
{
    std::map<std::int64_t, std::vector<Transmitter>> byNumber;
    const bool whole = readRecords(body, [&byNumber](SatNOGSTransmitter& record) {
        if (!record.alive || !record.norad_cat_id) {
            return;
        }
        auto& list = byNumber[*record.norad_cat_id]; // a live number gets its entry even when empty
        for (auto& t : convertTransmitterEntry(record)) {
            list.push_back(std::move(t));
        }
    });
    if (!whole) {
        return std::nullopt;
    }
    return byNumber;
}
} // namespace

void fetchTransmitters(std::int64_t noradId, platform::Owner owner, TransmittersCompletion completion,
                       TransmittersStep then)
{
    fetchRecords(transmittersURL(noradId), std::move(owner), &liveTransmitters, std::move(completion),
                 std::move(then));
}

void fetchTransmitters(std::int64_t noradId, TransmittersCompletion completion, TransmittersStep then)
{
    fetchTransmitters(noradId, platform::Owner{}, std::move(completion), std::move(then));
}

void fetchAllActive(platform::Owner owner, AllActiveCompletion completion)
{
    fetchRecords(allActiveURL(), std::move(owner), &liveTransmittersByNumber, std::move(completion));
}

void fetchAllActive(AllActiveCompletion completion)
{
    fetchAllActive(platform::Owner{}, std::move(completion));
}

} // namespace SatNOGSFetch
} // namespace zelvane
