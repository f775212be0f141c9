#include "platform/json_records.h"

#include <limits>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/numeric_text.h"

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
    case Kind::fraction: {
        // A true fraction is no whole number, nor is one beyond the range.
        const auto whole = truncateToInt64(fractionValue);
        if (whole && static_cast<double>(*whole) == fractionValue) {
            return whole;
        }
        return std::nullopt;
    }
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

    bool number_float(number_float_t value, const string_t&) override
    {
        JsonMember* slot = nullptr;
        if (!place(slot)) {
            return false;
        }
        if (slot != nullptr) {
            slot->kind = Kind::fraction;
            slot->fractionValue = value;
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
