#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zelvane::platform {

// One member of a JSON object as the text gave it. Of a member given twice
// the later one counts; an object or an array is `other`, whatever it holds.
struct JsonMember {
    enum class Kind { missing, null, text, boolean, signedInteger, unsignedInteger, fraction, other };
    Kind kind = Kind::missing;
    std::string text;
    bool truth = false;
    std::int64_t signedValue = 0;
    std::uint64_t unsignedValue = 0;
    double fractionValue = 0.0;
    // Of a fraction, the whole number within the signed 64-bit range it
    // writes (25544.0, 2.5544e4), when it writes one. Whoever fills the
    // member decides, on the written digits where it has them: the double
    // alone cannot tell -9223372036854775809 from -9223372036854775808.
    std::optional<std::int64_t> fractionWhole;

    // Missing, or given as null.
    bool absent() const { return kind == Kind::missing || kind == Kind::null; }
    // Any JSON number (integer, fraction or exponent form) as a 64-bit float.
    std::optional<double> number() const;
    // A JSON number that is a whole number within the signed 64-bit range,
    // however written (25544, 25544.0, 2.5544e4); absent for anything else.
    std::optional<std::int64_t> wholeNumber() const;
    std::optional<bool> boolean() const;
};

// What readJsonRecords takes for a list: an array only, or a lone object too.
enum class JsonTopLevel { list, listOrLoneObject };

// Reads a JSON array of objects while it is parsed, one object at a time,
// without ever building the document: what the reading holds is the
// caller's own results, and when memory runs out the std::bad_alloc reaches
// the caller with nothing left to tear down (a document built whole needs
// memory of its own to be torn down, and ends the program when it has
// none). For each object `record` gets the members named in `names`, in
// that order (Kind::missing for those the object lacks), and may move
// their texts out; it returns false to fail the whole list.
// True when the text is one array whose every element is an object that
// `record` took; an empty array is such a list. Given listOrLoneObject, a
// text that is one object alone reads as a list of that one record too.
bool readJsonRecords(std::string_view text, std::span<const std::string_view> names,
                     const std::function<bool(std::span<JsonMember> members)>& record,
                     JsonTopLevel accepted = JsonTopLevel::list);

} // namespace zelvane::platform
