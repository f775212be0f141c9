#include "platform/json_records.h"

#include <algorithm>
#include <limits>
#include <vector>

#include <nlohmann/json.hpp>

namespace zelvane::platform {

std::optional<double> JsonMember::number() const
{
    switch (kind) {
    case Kind::signedInteger:
        return static_cast<double>(signedValue);
    case Kind::unsignedInteger:
        return static_cast<double>(unsignedValue);
    case Kind::fraction:
        return fractionValue;
    default:
        return std::nullopt;
    }
}

std::optional<std::int64_t> JsonMember::wholeNumber() const
{
    switch (kind) {
    case Kind::signedInteger:
        return signedValue;
    case Kind::unsignedInteger:
        if (unsignedValue <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return static_cast<std::int64_t>(unsignedValue);
        }
        return std::nullopt;
    case Kind::fraction:
        return fractionWhole;
    default:
        return std::nullopt;
    }
}

std::optional<bool> JsonMember::boolean() const
{
    return kind == Kind::boolean ? std::optional(truth) : std::nullopt;
}

namespace {

using Json = nlohmann::json;
using Kind = JsonMember::Kind;

// The whole number within the signed 64-bit range that a JSON number's
// text writes, however it is written (25544.0, 2.5544e4, 255440e-1);
// absent for a true fraction and for anything beyond the range. Decided on
// the digits themselves: the parser gives an integer beyond 64 bits, or a
// number with a fraction or exponent, as a double, and near ±2^63 a double
// no longer tells one integer from its neighbours (-9223372036854775809
// reads as -2^63).
std::optional<std::int64_t> wholeNumberWritten(std::string_view text)
{
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) {
        text.remove_prefix(1);
    }
    const std::size_t exponentAt = text.find_first_of("eE");
    const std::string_view mantissa = text.substr(0, exponentAt);
    // The parser writes the point as the C locale's, which need not be '.'.
    const std::size_t pointAt = mantissa.find_first_not_of("0123456789");
    const std::string_view whole = mantissa.substr(0, pointAt);
    const std::string_view fraction =
        pointAt == std::string_view::npos ? std::string_view() : mantissa.substr(pointAt + 1);

    // The exponent, held within bounds that no digit count reaches.
    constexpr std::int64_t kFar = std::int64_t{1} << 40;
    std::int64_t exponent = 0;
    if (exponentAt != std::string_view::npos) {
        std::string_view digits = text.substr(exponentAt + 1);
        const bool below = !digits.empty() && digits.front() == '-';
        if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
            digits.remove_prefix(1);
        }
        for (const char c : digits) {
            exponent = std::min(exponent * 10 + (c - '0'), kFar);
        }
        if (below) {
            exponent = -exponent;
        }
    }

    // The digits of whole and fraction as one row, the point standing
    // before digit `point` of it once the exponent has moved it.
    const auto digitAt = [&](std::int64_t i) {
        const auto n = static_cast<std::int64_t>(whole.size());
        return i < n ? whole[static_cast<std::size_t>(i)] : fraction[static_cast<std::size_t>(i - n)];
    };
    const auto count = static_cast<std::int64_t>(whole.size() + fraction.size());
    const std::int64_t point = static_cast<std::int64_t>(whole.size()) + exponent;
    std::int64_t first = 0;
    while (first < count && digitAt(first) == '0') {
        ++first;
    }
    if (first == count) {
        return 0;
    }
    std::int64_t last = count - 1;
    while (digitAt(last) == '0') {
        --last;
    }
    // A nonzero digit after the point is a fraction; more than 19 digits
    // before it reach 10^19, beyond 2^63.
    if (last >= point || point - first > 19) {
        return std::nullopt;
    }
    std::uint64_t magnitude = 0;
    for (std::int64_t i = first; i < point; ++i) {
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(i < count ? digitAt(i) - '0' : 0);
    }
    constexpr auto kLargest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (negative) {
        if (magnitude > kLargest + 1) {
            return std::nullopt;
        }
        return magnitude == kLargest + 1 ? std::numeric_limits<std::int64_t>::min()
                                         : -static_cast<std::int64_t>(magnitude);
    }
    if (magnitude > kLargest) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(magnitude);
}

// The parser's listener. A false return ends the parse: the list fails.
class RecordReader final : public nlohmann::json_sax<Json> {
public:
    RecordReader(std::span<const std::string_view> names,
                 const std::function<bool(std::span<JsonMember>)>& record, bool loneObject)
        : names_(names), record_(record), values_(names.size()), loneObject_(loneObject)
    {
    }

    bool null() override { return mark(Kind::null); }

    bool boolean(bool value) override
    {
        JsonMember* slot = nullptr;
        if (!place(slot)) {
            return false;
        }
        if (slot != nullptr) {
            slot->kind = Kind::boolean;
            slot->truth = value;
        }
        return true;
    }

    bool binary(binary_t&) override { return mark(Kind::other); }

    bool number_integer(number_integer_t value) override
    {
        JsonMember* slot = nullptr;
        if (!place(slot)) {
            return false;
        }
        if (slot != nullptr) {
            slot->kind = Kind::signedInteger;
            slot->signedValue = value;
        }
        return true;
    }

    bool number_unsigned(number_unsigned_t value) override
    {
        JsonMember* slot = nullptr;
        if (!place(slot)) {
            return false;
        }
        if (slot != nullptr) {
            slot->kind = Kind::unsignedInteger;
            slot->unsignedValue = value;
        }
        return true;
    }

    // Also an integer beyond 64 bits: a number, but no integer in range.
    bool number_float(number_float_t value, const string_t& text) override
    {
        JsonMember* slot = nullptr;
        if (!place(slot)) {
            return false;
        }
        if (slot != nullptr) {
            slot->kind = Kind::fraction;
            slot->fractionValue = value;
            slot->fractionWhole = wholeNumberWritten(text);
        }
        return true;
    }

    bool string(string_t& value) override
    {
        JsonMember* slot = nullptr;
        if (!place(slot)) {
            return false;
        }
        if (slot != nullptr) {
            slot->kind = Kind::text;
            slot->text = std::move(value);
        }
        return true;
    }

    bool start_object(std::size_t) override
    {
        if (depth_ == 0) {
            if (!loneObject_) {
                return false; // a single object, not a list of them
            }
            // Read as the one element of a list that is not written out.
            depth_ = 1;
            inLoneObject_ = true;
        }
        if (depth_ == 1) {
            for (JsonMember& value : values_) {
                value.kind = Kind::missing;
            }
            member_ = names_.size();
        } else if (!mark(Kind::other)) {
            return false;
        }
        ++depth_;
        return true;
    }

    bool start_array(std::size_t) override
    {
        if (depth_ == 1) {
            return false; // an element that is no object
        }
        if (depth_ > 1 && !mark(Kind::other)) {
            return false;
        }
        ++depth_;
        return true;
    }

    bool key(string_t& name) override
    {
        if (depth_ == 2) {
            member_ = indexOf(name);
        }
        return true;
    }

    bool end_object() override
    {
        if (depth_ == 2 && !record_(std::span<JsonMember>(values_))) {
            return false;
        }
        --depth_;
        if (depth_ == 1 && inLoneObject_) {
            depth_ = 0;
        }
        return true;
    }

    bool end_array() override
    {
        --depth_;
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override
    {
        return false;
    }

private:
    std::size_t indexOf(std::string_view name) const
    {
        for (std::size_t i = 0; i < names_.size(); ++i) {
            if (names_[i] == name) {
                return i;
            }
        }
        return names_.size();
    }

    // Where a value goes: `slot` is the member it gives, or null when it is
    // none of those read (or lies inside one). False when a value cannot
    // stand where it is (the top level, or an element of the list).
    bool place(JsonMember*& slot)
    {
        if (depth_ < 2) {
            return false;
        }
        slot = depth_ == 2 && member_ < values_.size() ? &values_[member_] : nullptr;
        return true;
    }

    bool mark(Kind kind)
    {
        JsonMember* slot = nullptr;
        if (!place(slot)) {
            return false;
        }
        if (slot != nullptr) {
            slot->kind = kind;
        }
        return true;
    }

    std::span<const std::string_view> names_;
    const std::function<bool(std::span<JsonMember>)>& record_;
    std::vector<JsonMember> values_;
    std::size_t depth_ = 0; // 1 inside the list, 2 inside an object, more inside a member's value
    std::size_t member_ = 0;
    bool loneObject_ = false; // a lone top-level object is a record too
    bool inLoneObject_ = false;
};

} // namespace

bool readJsonRecords(std::string_view text, std::span<const std::string_view> names,
                     const std::function<bool(std::span<JsonMember> members)>& record, JsonTopLevel accepted)
{
    RecordReader reader(names, record, accepted == JsonTopLevel::listOrLoneObject);
    return Json::sax_parse(text, &reader);
}

} // namespace zelvane::platform
