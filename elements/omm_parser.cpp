/*
 * Turns OMM records in JSON into TLEData sets, writing two synthesized element lines for each.
 * parse streams the records through platform::readJsonRecords, which fills one JsonMember per name
 * in kMemberNames. decodeRecord reads these through MemberReader into an OMMRecord. tleData then
 * checks the values, converts EPOCH with parseEpoch and builds the lines with synthesizeLine1 and
 * synthesizeLine2. The line writers rely on the fixed-width helpers and finish each line by
 * padding or cutting it to 68 code points and appending a checksum digit.
 */
#include "elements/omm_parser.h"

#include <array>
#include <cmath>
#include <span>

#include "base/utf8.h"
#include "orbital/date.h"
#include "base/numeric_text.h"
#include "platform/json_records.h"

namespace zelvane::OMMParser {

namespace {

// printf "%<width>d" / "%0<width>d" for 64-bit values.
std::string formatInteger(std::int64_t value, std::size_t width = 0, bool zeroFill = false)
{
    const bool negative = value < 0;
    // Negating INT64_MIN overflows, so the magnitude is computed as -(value+1)+1 in unsigned
    // arithmetic: -5 gives 4 and then 5, and INT64_MIN gives its magnitude with no overflow.
    const std::uint64_t magnitude =
        negative ? static_cast<std::uint64_t>(-(value + 1)) + 1u : static_cast<std::uint64_t>(value);
    std::string digits = std::to_string(magnitude);
    const std::string sign = negative ? "-" : "";
    // Width is a minimum and longer text is never cut. Space fill goes before the sign ("   -5" at
    // width 5), while zero fill goes after it ("-0005").
    if (sign.size() + digits.size() >= width) {
        return sign + digits;
    }
    const std::size_t fill = width - sign.size() - digits.size();
    return zeroFill ? sign + std::string(fill, '0') + digits : std::string(fill, ' ') + sign + digits;
}

// printf "%<width>.<decimals>f" / "%0<width>.<decimals>f".
std::string formatDecimal(double value, int decimals, std::size_t width, bool zeroFill = false)
{
    std::string text = formatFixed(value, decimals);
    if (text.size() >= width) {
        return text;
    }
    const std::size_t fill = width - text.size();
    if (!zeroFill) {
        return std::string(fill, ' ') + text;
    }
    // Zeros go after a leading minus: -1.5 with one decimal at width 6 becomes "-001.5", not
    // "00-1.5".
    const std::size_t signLength = (!text.empty() && text.front() == '-') ? 1 : 0;
    return text.insert(signLength, fill, '0');
}

// Splits at the first separator that has text before it; separators with
// nothing before them are skipped, and an empty remainder is dropped.
std::vector<std::string_view> splitOnce(std::string_view text, char separator)
{
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != separator) {
            continue;
        }
        // "2024-01-01T12:00:00" splits into "2024-01-01" and "12:00:00", and anything after the
        // first split is kept whole. "T12:00" skips its leading separator and gives one piece;
        // "2024T" gives only "2024".
        if (i == start) {
            start = i + 1;
            continue;
        }
        pieces.push_back(text.substr(start, i - start));
        start = i + 1;
        if (start < text.size()) {
            pieces.push_back(text.substr(start));
        }
        return pieces;
    }
    if (start < text.size()) {
        pieces.push_back(text.substr(start));
    }
    return pieces;
}

// Splits at every separator, leaving out empty pieces.
std::vector<std::string_view> splitAll(std::string_view text, char separator)
{
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    // Running to i == size treats the end of the text as a final separator. Doubled separators
    // produce empty pieces that are dropped, so "2024--01-01" still gives three pieces.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == separator) {
            if (i > start) {
                pieces.push_back(text.substr(start, i - start));
            }
            start = i + 1;
        }
    }
    return pieces;
}

// The members of a record that are read, in the order of OMMRecord.
enum Member : std::size_t {
    kObjectName,
    kNoradCatId,
    kEpoch,
    kMeanMotion,
    kEccentricity,
    kInclination,
    kRaOfAscNode,
    kArgOfPericenter,
    kMeanAnomaly,
    kBstar,
    kClassificationType,
    kElementSetNo,
    kRevAtEpoch,
    kMeanMotionDot,
    kMeanMotionDdot,
    kObjectId,
    kEphemerisType,
    kMemberCount,
};

// Indexed by Member: each name must sit at its enumerator's position, because the span handed to
// the readers follows this array.
constexpr std::array<std::string_view, kMemberCount> kMemberNames{
    "OBJECT_NAME", "NORAD_CAT_ID", "EPOCH", "MEAN_MOTION", "ECCENTRICITY", "INCLINATION", "RA_OF_ASC_NODE",
    "ARG_OF_PERICENTER", "MEAN_ANOMALY", "BSTAR", "CLASSIFICATION_TYPE", "ELEMENT_SET_NO", "REV_AT_EPOCH",
    "MEAN_MOTION_DOT", "MEAN_MOTION_DDOT", "OBJECT_ID", "EPHEMERIS_TYPE",
};

using platform::JsonMember;
using RecordValues = std::span<JsonMember>;

// Member readers. `ok` turns false at the first member of the wrong kind
// (or a required one that is missing or null); the document then fails.
class MemberReader {
public:
    explicit MemberReader(RecordValues values) : values_(values) {}
    bool ok() const { return ok_; }

    std::string requiredString(Member member) { return present(member, true) ? string(member) : std::string(); }
    std::int64_t requiredInteger(Member member) { return present(member, true) ? integer(member) : 0; }
    double requiredNumber(Member member) { return present(member, true) ? number(member) : 0.0; }

    std::optional<std::string> optionalString(Member member)
    {
        return present(member, false) ? std::optional(string(member)) : std::nullopt;
    }
    std::optional<std::int64_t> optionalInteger(Member member)
    {
        return present(member, false) ? std::optional(integer(member)) : std::nullopt;
    }
    std::optional<double> optionalNumber(Member member)
    {
        return present(member, false) ? std::optional(number(member)) : std::nullopt;
    }

private:
    // An absent member fails the record only when it is required. A present member of the wrong
    // kind fails in string, integer or number, whether or not it is optional.
    bool present(Member member, bool required)
    {
        if (values_[member].absent()) {
            if (required) {
                ok_ = false;
            }
            return false;
        }
        return true;
    }

    std::string string(Member member)
    {
        JsonMember& value = values_[member];
        if (value.kind != JsonMember::Kind::text) {
            ok_ = false;
            return {};
        }
        // Moves the text out of the span, so each member yields its text only once.
        return std::move(value.text);
    }

    // A whole number written with a fraction or exponent (25544.0,
    // 2.5544e4) is still that integer; a true fraction is not.
    std::int64_t integer(Member member) { return orFail(values_[member].wholeNumber(), std::int64_t{0}); }
    double number(Member member) { return orFail(values_[member].number(), 0.0); }

    template <typename T>
    T orFail(const std::optional<T>& value, T fallback)
    {
        if (!value) {
            ok_ = false;
            return fallback;
        }
        return *value;
    }

    RecordValues values_;
    // Only ever changes from true to false; later reads still run, but decodeRecord then discards
    // the record.
    bool ok_ = true;
};

std::optional<OMMRecord> decodeRecord(RecordValues values)
{
    // Every member is read even after a failure; the single ok() check at the end decides whether
    // the record is kept.
    MemberReader read(values);
    OMMRecord record;
    record.OBJECT_NAME = read.requiredString(kObjectName);
    record.NORAD_CAT_ID = read.requiredInteger(kNoradCatId);
    record.EPOCH = read.requiredString(kEpoch);
    record.MEAN_MOTION = read.requiredNumber(kMeanMotion);
    record.ECCENTRICITY = read.requiredNumber(kEccentricity);
    record.INCLINATION = read.requiredNumber(kInclination);
    record.RA_OF_ASC_NODE = read.requiredNumber(kRaOfAscNode);
    record.ARG_OF_PERICENTER = read.requiredNumber(kArgOfPericenter);
    record.MEAN_ANOMALY = read.requiredNumber(kMeanAnomaly);
    record.BSTAR = read.requiredNumber(kBstar);
    record.CLASSIFICATION_TYPE = read.optionalString(kClassificationType);
    record.ELEMENT_SET_NO = read.optionalInteger(kElementSetNo);
    record.REV_AT_EPOCH = read.optionalInteger(kRevAtEpoch);
    record.MEAN_MOTION_DOT = read.optionalNumber(kMeanMotionDot);
    record.MEAN_MOTION_DDOT = read.optionalNumber(kMeanMotionDdot);
    record.OBJECT_ID = read.optionalString(kObjectId);
    record.EPHEMERIS_TYPE = read.optionalInteger(kEphemerisType);
    if (!read.ok()) {
        return std::nullopt;
    }
    return record;
}

} // namespace

std::vector<TLEData> parse(std::string_view text)
{
    // Read while parsed, a record at a time, rather than building the
    // whole document first: the memory the reading takes is then the
    // element sets' own, and when it runs out the exception reaches the
    // caller.
    std::vector<TLEData> sets;
    const bool whole = platform::readJsonRecords(text, kMemberNames, [&sets](RecordValues values) {
        auto record = decodeRecord(values);
        if (!record) {
            return false; // one bad record fails the whole document
        }
        // A record that decodes but cannot become an element set is skipped silently; only a
        // malformed record fails the document.
        if (auto tle = tleData(*record)) {
            sets.push_back(std::move(*tle));
        }
        return true;
    });
    if (!whole) {
        // A failed document yields no sets at all, not even those read before the bad record.
        return {};
    }
    return sets;
}

bool looksLikeJSON(std::string_view text)
{
    const std::string_view rest = utf8::trimWhitespaceAndLineBreaks(text);
    // Only the first non-blank character is checked, so "[x" counts even though it is not valid
    // JSON.
    return !rest.empty() && (rest.front() == '[' || rest.front() == '{');
}

std::optional<Epoch> parseEpoch(std::string_view text)
{
    // Expects date and time around a "T". For example, "2024-02-01T06:00:00" is ordinal day 32
    // plus 21600/86400 of a day, so days = 32.25.
    const auto halves = splitOnce(text, 'T');
    if (halves.size() != 2) {
        return std::nullopt;
    }
    const auto date = splitAll(halves[0], '-');
    const auto time = splitAll(halves[1], ':');
    // Date and time must each have exactly three pieces, so "12:00" without seconds fails.
    if (date.size() != 3 || time.size() != 3) {
        return std::nullopt;
    }
    const auto year = parseInt64(date[0]);
    const auto month = parseInt64(date[1]);
    const auto day = parseInt64(date[2]);
    const auto hour = parseInt64(time[0]);
    const auto minute = parseInt64(time[1]);
    // Only the seconds may carry a fraction; the other fields must be integers.
    const auto seconds = parseDecimal(time[2]);
    if (!year || !month || !day || !hour || !minute || !seconds) {
        return std::nullopt;
    }
    // Month and day may overflow into later months (day 32 of January is
    // 1 February); the ordinal is taken within the year the date lands in.
    const auto midnight = utcMidnight(*year, *month, *day);
    if (!midnight) {
        return std::nullopt;
    }
    const UtcFields fields = utcFields(*midnight);
    const auto dayNumber = daysFromCivil(fields.year, fields.month, fields.day);
    const auto newYear = daysFromCivil(fields.year, 1, 1);
    if (!dayNumber || !newYear) {
        return std::nullopt;
    }
    // Ordinals are 1-based: 1 January of the normalised year gives 1.
    const double ordinal = static_cast<double>(*dayNumber - *newYear + 1);
    const double secondsOfDay =
        static_cast<double>(*hour) * 3600.0 + static_cast<double>(*minute) * 60.0 + *seconds;
    const double days = ordinal + secondsOfDay / 86400.0;
    // A non-finite day count is refused here, before it reaches the stored epoch or the first
    // element line.
    if (!std::isfinite(days)) {
        return std::nullopt;
    }
    return Epoch{*year, days};
}

std::optional<TLEData> tleData(const OMMRecord& r)
{
    const auto epoch = parseEpoch(r.EPOCH);
    if (!epoch) {
        return std::nullopt;
    }
    // Missing derivatives default to 0, which the writers render as " .00000000" and " 00000-0".
    const double meanMotionDot = r.MEAN_MOTION_DOT.value_or(0.0);
    const double meanMotionDdot = r.MEAN_MOTION_DDOT.value_or(0.0);
    // The line writer needs finite values and an eccentricity whose
    // seven-digit field is an integer; a record without them cannot become
    // an element set the rest of the program can trust.
    for (const double value : {epoch->days, meanMotionDot, meanMotionDdot, r.BSTAR, r.INCLINATION, r.RA_OF_ASC_NODE,
                               r.ECCENTRICITY, r.ARG_OF_PERICENTER, r.MEAN_ANOMALY, r.MEAN_MOTION}) {
        if (!std::isfinite(value)) {
            return std::nullopt;
        }
    }
    // Even with a finite eccentricity, e × 10^7 can exceed the 64-bit range; such records are
    // refused, so synthesizeLine2 never falls back to writing zero for them.
    if (!truncateToInt64(std::round(r.ECCENTRICITY * 10000000.0))) {
        return std::nullopt;
    }

    TLEData tle;
    tle.name = r.OBJECT_NAME;
    tle.noradId = r.NORAD_CAT_ID;
    // Missing fields default to classification "U", a blank designator, ephemeris type 0 and
    // element set number 0.
    tle.line1 = synthesizeLine1(r.NORAD_CAT_ID, r.CLASSIFICATION_TYPE.value_or("U"), r.OBJECT_ID.value_or(""),
                                epoch->year, epoch->days, meanMotionDot, meanMotionDdot, r.BSTAR,
                                r.EPHEMERIS_TYPE.value_or(0), r.ELEMENT_SET_NO.value_or(0));
    tle.line2 = synthesizeLine2(r.NORAD_CAT_ID, r.INCLINATION, r.RA_OF_ASC_NODE, r.ECCENTRICITY,
                                r.ARG_OF_PERICENTER, r.MEAN_ANOMALY, r.MEAN_MOTION, r.REV_AT_EPOCH.value_or(0));
    tle.epochYear = epoch->year;
    tle.epochDays = epoch->days;
    tle.bstar = r.BSTAR;
    tle.inclination = r.INCLINATION;
    tle.raan = r.RA_OF_ASC_NODE;
    tle.eccentricity = r.ECCENTRICITY;
    tle.argPerigee = r.ARG_OF_PERICENTER;
    tle.meanAnomaly = r.MEAN_ANOMALY;
    tle.meanMotion = r.MEAN_MOTION;
    tle.revNumber = r.REV_AT_EPOCH.value_or(0);
    tle.source = "";
    return tle;
}

std::string synthesizeLine1(std::int64_t noradId, const std::string& classification,
                            const std::string& intlDesignator, std::int64_t epochYear, double epochDays,
                            double meanMotionDot, double meanMotionDdot, double bstar,
                            std::int64_t ephemerisType, std::int64_t elementSetNo)
{
    // Only the first code point of the classification is used, so a multi-byte character stays
    // whole.
    const std::string classChar =
        classification.empty() ? std::string("U") : std::string(utf8::prefixCodePoints(classification, 1));
    std::string line = "1 ";
    // Catalogue numbers above 99999 are clamped to fit the five-digit field.
    line += formatInteger(std::min<std::int64_t>(noradId, 99999), 5, true);
    line += classChar;
    line += ' ';
    line += formatIntlDesignator(intlDesignator);
    line += ' ';
    // The year is written with two digits (2024 becomes "24"), and days are zero-filled to width
    // 12, so 5.5 becomes "005.50000000".
    line += formatInteger(epochYear % 100, 2, true);
    line += formatDecimal(epochDays, 8, 12, true);
    line += ' ';
    line += formatSignedDecimal(meanMotionDot);
    line += ' ';
    line += formatExponentNotation(meanMotionDdot);
    line += ' ';
    line += formatExponentNotation(bstar);
    line += ' ';
    line += formatInteger(ephemerisType);
    line += ' ';
    line += formatInteger(elementSetNo, 4);
    // The checksum is taken over exactly 68 code points, and its digit is appended after them.
    line = padOrTruncate(line, 68);
    return line + std::to_string(checksum(line));
}

std::string synthesizeLine2(std::int64_t noradId, double inclination, double raan, double eccentricity,
                            double argPerigee, double meanAnomaly, double meanMotion, std::int64_t revNumber)
{
    // Halves go away from zero; a value beyond any integer (only reachable
    // by calling this directly) is written as zero rather than overflowing.
    const std::int64_t eccentricityDigits = truncateToInt64(std::round(eccentricity * 10000000.0)).value_or(0);
    std::string line = "2 ";
    line += formatInteger(std::min<std::int64_t>(noradId, 99999), 5, true);
    line += ' ';
    line += formatDecimal(inclination, 4, 8);
    line += ' ';
    line += formatDecimal(raan, 4, 8);
    line += ' ';
    line += formatInteger(eccentricityDigits, 7, true);
    line += ' ';
    line += formatDecimal(argPerigee, 4, 8);
    line += ' ';
    line += formatDecimal(meanAnomaly, 4, 8);
    line += ' ';
    // Mean motion and revolution number are written with no space between them; the two fields
    // abut.
    line += formatDecimal(meanMotion, 8, 11);
    line += formatInteger(revNumber, 5);
    line = padOrTruncate(line, 68);
    return line + std::to_string(checksum(line));
}

std::string formatIntlDesignator(std::string_view designator)
{
    if (designator.empty()) {
        // An empty designator fills its field with eight blanks.
        return std::string(8, ' ');
    }
    const auto pieces = splitOnce(designator, '-');
    if (pieces.size() == 2) {
        // "1998-067A" becomes "98067A", padded to "98067A  ". Text without a dash, or with a
        // non-numeric year, is only padded or cut to eight.
        if (const auto year = parseInt64(pieces[0])) {
            return padOrTruncate(formatInteger(*year % 100, 2, true) + std::string(pieces[1]), 8);
        }
    }
    return padOrTruncate(designator, 8);
}

std::string formatSignedDecimal(double value)
{
    const std::string sign = value < 0.0 ? "-" : " ";
    std::string magnitude = formatFixed(std::fabs(value), 8);
    // Drops the leading zero: 0.00012345 becomes " .00012345" and -0.5 becomes "-.50000000";
    // magnitudes of 1 or more keep their integer digits.
    if (magnitude.rfind("0.", 0) == 0) {
        magnitude.erase(0, 1);
    }
    return sign + magnitude;
}

std::string formatExponentNotation(double value)
{
    if (value == 0.0 || !std::isfinite(value)) {
        // Non-finite values have no form in the field; zero is the neutral
        // value a reader takes for an unreadable one anyway.
        return " 00000-0";
    }
    const std::string sign = value < 0.0 ? "-" : " ";
    // Scales a into [0.1, 1) while counting powers of ten. For example, 0.00012345 ends as 0.12345
    // with e = -3 and is written " 12345-3", while 1.5 gives " 15000+1".
    double a = std::fabs(value);
    std::int64_t e = 0;
    while (a >= 1.0) {
        a /= 10.0;
        ++e;
    }
    while (a < 0.1) {
        a *= 10.0;
        --e;
    }
    std::int64_t mantissa = static_cast<std::int64_t>(std::round(a * 100000.0));
    if (mantissa >= 100000) {
        // Rounding carried into a sixth digit (9.999996e-5, or a power of
        // ten whose scaling ended just below 1): the field holds five digits
        // with an implied leading point, so move up one power instead.
        mantissa /= 10;
        ++e;
    }
    // The exponent sign is always written, so e = 0 gives "+0".
    return sign + formatInteger(mantissa, 5, true) + (e < 0 ? "-" : "+") + std::to_string(e < 0 ? -e : e);
}

std::string padOrTruncate(std::string_view text, std::size_t length)
{
    // Lengths count code points, not bytes, so a multi-byte character fills one column and is
    // never split.
    const std::size_t count = utf8::codePointCount(text);
    if (count >= length) {
        return std::string(utf8::prefixCodePoints(text, length));
    }
    return std::string(text) + std::string(length - count, ' ');
}

int checksum(std::string_view text)
{
    // Digits add their value, each '-' adds 1 and every other character adds nothing: "1 25544U"
    // sums to 21, giving 1.
    int sum = 0;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            sum += c - '0';
        } else if (c == '-') {
            sum += 1;
        }
    }
    return sum % 10;
}

} // namespace zelvane::OMMParser
