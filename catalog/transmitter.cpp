/*
 * Converts radio channels between Transmitter values and JSON, either as nlohmann documents or as
 * raw JSON text. Documents are read by the readTransmitter and readTransmitterList templates,
 * which serve both json and ordered_json. Text is read through platform::readJsonRecords, which
 * hands each object's members, indexed by kFieldNames, to transmitterFrom. Text is written by
 * appending member by member, so no document of the whole list is ever built. Every constructed
 * Transmitter draws a fresh UUID id, which equality and the hash both include.
 */
#include "catalog/transmitter.h"

#include <array>
#include <cmath>
#include <span>
#include <utility>

#include "base/numeric_text.h"
#include "platform/json_records.h"
#include "platform/uuid.h"

namespace zelvane {

namespace {

// Optional numbers: a missing member or null is "absent"; any number (integer
// or not) is read as a double; any other type fails the object.
template <typename Json>
bool readOptionalNumber(const Json& object, const char* name, std::optional<double>& out)
{
    const auto it = object.find(name);
    // A null member is treated like a missing one, so out is reset and the object still passes.
    if (it == object.end() || it->is_null()) {
        out.reset();
        return true;
    }
    if (!it->is_number()) {
        return false;
    }
    // Integers convert as well, so an integer 145800000 is stored as 145800000.0.
    out = it->template get<double>();
    return true;
}

template <typename Json>
bool readRequiredString(const Json& object, const char* name, std::string& out)
{
    const auto it = object.find(name);
    // An empty string passes; only a missing member or one that is not a string fails.
    if (it == object.end() || !it->is_string()) {
        return false;
    }
    out = it->template get<std::string>();
    return true;
}

template <typename Json>
std::optional<Transmitter> readTransmitter(const Json& value)
{
    if (!value.is_object()) {
        return std::nullopt;
    }
    Transmitter t;
    // The || chain stops at the first failing member, and the half-filled t is discarded.
    if (!readOptionalNumber(value, "freq", t.freq) ||
        !readOptionalNumber(value, "freq_low", t.freqLow) ||
        !readOptionalNumber(value, "freq_high", t.freqHigh) ||
        !readRequiredString(value, "mode", t.mode) ||
        !readRequiredString(value, "description", t.description) ||
        !readRequiredString(value, "direction", t.direction)) {
        return std::nullopt;
    }
    // A missing or odd "inverting" is harmless: the channel simply does not invert.
    const auto inv = value.find("inverting");
    t.inverting = inv != value.end() && inv->is_boolean() && inv->template get<bool>();
    // ctcss is optional, but a present ctcss of the wrong type still fails the whole object.
    if (!readOptionalNumber(value, "ctcss", t.ctcss)) {
        return std::nullopt;
    }
    return t;
}

template <typename Json>
std::optional<std::vector<Transmitter>> readTransmitterList(const Json& value)
{
    if (!value.is_array()) {
        return std::nullopt;
    }
    std::vector<Transmitter> list;
    // The reserve is only a size hint; a failing element later still discards everything read so
    // far.
    list.reserve(value.size());
    for (const auto& element : value) {
        auto t = readTransmitter(element);
        if (!t) {
            return std::nullopt;
        }
        // Elements are moved in, in array order, so the list keeps the document's order.
        list.push_back(std::move(*t));
    }
    return list;
}

bool finiteOrAbsent(const std::optional<double>& v)
{
    return !v || std::isfinite(*v);
}

bool finiteNumbers(const Transmitter& t)
{
    return finiteOrAbsent(t.freq) && finiteOrAbsent(t.freqLow) && finiteOrAbsent(t.freqHigh) &&
           finiteOrAbsent(t.ctcss);
}

// The members of a transmitter object, for reading a list while it is
// parsed.
enum Field : std::size_t { kFreq, kFreqLow, kFreqHigh, kMode, kDescription, kDirection, kInverting, kCtcss, kFieldCount };

constexpr std::array<std::string_view, kFieldCount> kFieldNames{
    "freq", "freq_low", "freq_high", "mode", "description", "direction", "inverting", "ctcss",
};

using platform::JsonMember;

bool takeOptionalNumber(const JsonMember& member, std::optional<double>& out)
{
    // Absent means present in neither form, so out is reset and the object passes; otherwise
    // number() must succeed or the object fails.
    if (member.absent()) {
        out.reset();
        return true;
    }
    out = member.number();
    return out.has_value();
}

bool takeRequiredString(JsonMember& member, std::string& out)
{
    // Only a text member passes; its text is moved out, since the member is not read again.
    if (member.kind != JsonMember::Kind::text) {
        return false;
    }
    out = std::move(member.text);
    return true;
}

std::optional<Transmitter> transmitterFrom(std::span<JsonMember> m)
{
    Transmitter t;
    if (!takeOptionalNumber(m[kFreq], t.freq) || !takeOptionalNumber(m[kFreqLow], t.freqLow) ||
        !takeOptionalNumber(m[kFreqHigh], t.freqHigh) || !takeRequiredString(m[kMode], t.mode) ||
        !takeRequiredString(m[kDescription], t.description) || !takeRequiredString(m[kDirection], t.direction) ||
        !takeOptionalNumber(m[kCtcss], t.ctcss)) {
        return std::nullopt;
    }
    // A missing or odd "inverting" is harmless: the channel simply does not invert.
    t.inverting = m[kInverting].boolean().value_or(false);
    return t;
}

// A member's name in a document's compact text, after a comma unless it
// is the object's first.
void appendName(std::string& out, const char* name)
{
    // This requires out to be non-empty; every caller has already appended '{' before the first
    // name.
    if (out.back() != '{') {
        out += ',';
    }
    out += '"';
    out += name;
    out += "\":";
}

// One value as a document's compact text writes it; a text that is not
// valid UTF-8 throws nlohmann::json::exception.
template <typename Value>
void appendValue(std::string& out, const Value& value)
{
    // A temporary document holds one value only, so the escaping and number form match those of a
    // whole document's dump.
    out += nlohmann::json(value).dump();
}

void appendOptionalNumber(std::string& out, const char* name, const std::optional<double>& value)
{
    if (value) {
        appendName(out, name);
        appendValue(out, *value);
    }
}

} // namespace

// Each default-constructed value gets its own id, so two empty channels still compare unequal.
Transmitter::Transmitter() : id(platform::newUuidString()) {}

Transmitter::Transmitter(std::optional<double> freq_, std::optional<double> freqLow_,
                         std::optional<double> freqHigh_, std::string mode_,
                         std::string description_, std::string direction_, bool inverting_,
                         std::optional<double> ctcss_)
    : id(platform::newUuidString()),
      freq(freq_),
      freqLow(freqLow_),
      freqHigh(freqHigh_),
      mode(std::move(mode_)),
      description(std::move(description_)),
      direction(std::move(direction_)),
      inverting(inverting_),
      ctcss(ctcss_)
{
}

double Transmitter::centerFreqHz() const
{
    // A single frequency wins even when passband edges are also set.
    if (freq) {
        return *freq;
    }
    if (freqLow && freqHigh) {
        // For example, edges 435030000 and 435060000 give 435045000.
        return (*freqLow + *freqHigh) / 2.0;
    }
    // A passband with only one edge counts as no frequency.
    return 0.0;
}

std::string Transmitter::displayFreqMHz() const
{
    if (freq) {
        // For example, 145800000 Hz becomes "145.800 MHz".
        return formatFixed(*freq / 1e6, 3) + " MHz";
    }
    if (freqLow && freqHigh) {
        // The two edges are joined by an en dash with no spaces around it.
        return formatFixed(*freqLow / 1e6, 3) + "\u2013" + formatFixed(*freqHigh / 1e6, 3) + " MHz";
    }
    return "\u2014";
}

std::string Transmitter::label() const
{
    return displayFreqMHz() + " " + mode + " " + description;
}

std::optional<Transmitter> Transmitter::fromJson(const nlohmann::json& value)
{
    return readTransmitter(value);
}

std::optional<Transmitter> Transmitter::fromJson(const nlohmann::ordered_json& value)
{
    return readTransmitter(value);
}

std::optional<nlohmann::ordered_json> Transmitter::toJson() const
{
    // The check runs before anything is built, so a non-finite number yields nothing rather than a
    // partial object.
    if (!finiteNumbers(*this)) {
        return std::nullopt;
    }
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    if (freq) {
        object["freq"] = *freq;
    }
    if (freqLow) {
        object["freq_low"] = *freqLow;
    }
    if (freqHigh) {
        object["freq_high"] = *freqHigh;
    }
    object["mode"] = mode;
    object["description"] = description;
    object["direction"] = direction;
    // inverting is always written, even when false; ctcss is written only when present.
    object["inverting"] = inverting;
    if (ctcss) {
        object["ctcss"] = *ctcss;
    }
    return object;
}

std::int64_t wholeHertz(double hz)
{
    // Truncates toward zero: 145799999.9 gives 145799999, and a value with no 64-bit whole form
    // gives 0.
    return truncateToInt64(hz).value_or(0);
}

std::optional<std::vector<Transmitter>> transmittersFromJson(const nlohmann::json& value)
{
    return readTransmitterList(value);
}

std::optional<std::vector<Transmitter>> transmittersFromJson(const nlohmann::ordered_json& value)
{
    return readTransmitterList(value);
}

std::optional<nlohmann::ordered_json> transmittersToJson(const std::vector<Transmitter>& list)
{
    // The first element that cannot be written abandons the whole array.
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const auto& t : list) {
        auto object = t.toJson();
        if (!object) {
            return std::nullopt;
        }
        array.push_back(std::move(*object));
    }
    return array;
}

std::optional<std::vector<Transmitter>> decodeTransmitterList(std::string_view text)
{
    std::vector<Transmitter> list;
    // Members arrive indexed in kFieldNames order, which is the order of the Field enum that
    // transmitterFrom indexes by.
    const bool whole = platform::readJsonRecords(text, kFieldNames, [&list](std::span<JsonMember> members) {
        auto t = transmitterFrom(members);
        if (!t) {
            // Elements read before the failure are already in list, but the list is dropped once
            // whole is false.
            return false; // one failing element fails the whole list
        }
        list.push_back(std::move(*t));
        return true;
    });
    if (!whole) {
        return std::nullopt;
    }
    return list;
}

std::optional<std::string> encodeTransmitterList(const std::vector<Transmitter>& list)
{
    // Written member by member, in the same text a document's dump gives,
    // rather than through a document of the whole list: a document torn
    // down when memory has run out needs memory of its own and ends the
    // program, while this only lets std::bad_alloc reach the caller.
    std::string text = "[";
    // Only nlohmann exceptions are caught; std::bad_alloc passes through to the caller.
    try {
        for (const Transmitter& t : list) {
            if (!finiteNumbers(t)) {
                // Returning from inside the loop drops the partial text, so one bad element gives
                // nothing.
                return std::nullopt;
            }
            // A size above 1 means an object already follows the opening bracket.
            if (text.size() > 1) {
                text += ',';
            }
            text += '{';
            appendOptionalNumber(text, "freq", t.freq);
            appendOptionalNumber(text, "freq_low", t.freqLow);
            appendOptionalNumber(text, "freq_high", t.freqHigh);
            appendName(text, "mode");
            appendValue(text, t.mode);
            appendName(text, "description");
            appendValue(text, t.description);
            appendName(text, "direction");
            appendValue(text, t.direction);
            appendName(text, "inverting");
            // Booleans are written directly, in the same text a dump would give.
            text += t.inverting ? "true" : "false";
            appendOptionalNumber(text, "ctcss", t.ctcss);
            text += '}';
        }
    } catch (const nlohmann::json::exception&) {
        return std::nullopt; // a text that is not valid UTF-8
    }
    // An empty list encodes as "[]".
    text += ']';
    return text;
}

} // namespace zelvane

namespace {
template <typename T>
void hashCombine(std::size_t& seed, const T& value)
{
    // The shifts spread each field's hash across the seed, so the order in which fields are
    // combined changes the result.
    seed ^= std::hash<T>{}(value) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}
} // namespace

std::size_t std::hash<zelvane::Transmitter>::operator()(const zelvane::Transmitter& t) const noexcept
{
    std::size_t seed = 0;
    // The id is hashed first, in line with the defaulted operator==, which also compares ids; two
    // channels that differ only in id still hash apart.
    hashCombine(seed, t.id);
    hashCombine(seed, t.freq);
    hashCombine(seed, t.freqLow);
    hashCombine(seed, t.freqHigh);
    hashCombine(seed, t.mode);
    hashCombine(seed, t.description);
    hashCombine(seed, t.direction);
    hashCombine(seed, t.inverting);
    hashCombine(seed, t.ctcss);
    return seed;
}
