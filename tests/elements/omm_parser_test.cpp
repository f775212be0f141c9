/*
 * Checks the OMM side of the element readers: OMMParser::synthesizeLine1 and synthesizeLine2 build
 * fixed-width 69-character element lines, and their field formatters (designator, signed decimal,
 * exponent notation, padding, checksum) are each pinned to exact text. OMMParser::parse turns a
 * JSON array of records into TLEData, filling the numeric fields and the two synthesized lines.
 * The round-trip test feeds those lines back through TLEParser::parseTwoLines, so writer and text
 * reader must agree to within half a unit of each last written digit. The epoch rule and the
 * looksLikeJSON sniffing test close the file.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "elements/omm_parser.h"
#include "elements/tle_parser.h"

namespace zelvane {
namespace {

// Turns the final character into its digit value, so the line must be non-empty and end in a
// digit; for a line ending "9995" it gives 5, compared against the checksum of the first 68
// characters.
int lastDigit(const std::string& line)
{
    return line.back() - '0';
}

TEST(ElementLineWriterTest, WritesTheReferenceLines)
{
    // Trace: "1998-067A" becomes "98067A", year 2024 becomes "24" and day 1.5 becomes
    // "001.50000000"; the first derivative shows as " .00012345", the zero second derivative as "
    // 00000-0", and 0.00012345 = 0.12345e-3 as " 12345-3", then ephemeris type 0, element set 999
    // and checksum 5.
    const std::string line1 =
        OMMParser::synthesizeLine1(25544, "U", "1998-067A", 2024, 1.5, 0.00012345, 0.0, 0.00012345, 0, 999);
    // Eccentricity 0.0006703 is written as "0006703" with its point left out, 130.536 is padded to
    // "130.5360", and the revolution number 56353 is followed directly by the checksum 7.
    const std::string line2 =
        OMMParser::synthesizeLine2(25544, 51.6416, 247.4627, 0.0006703, 130.536, 325.0288, 15.72125391, 56353);
    EXPECT_EQ(line1, "1 25544U 98067A   24001.50000000  .00012345  00000-0  12345-3 0  9995");
    EXPECT_EQ(line2, "2 25544  51.6416 247.4627 0006703 130.5360 325.0288 15.72125391563537");
}

TEST(ElementLineWriterTest, FieldsOverflowingTheirColumnsStillGive69Characters)
{
    struct Case {
        const char* label;
        std::string line;
        // Substrings below start at column - 1.
        std::size_t column; // 1-based
        std::string expected;
    };
    // Overflow is absorbed rather than rejected: 123456 clamps to 99999, classification keeps one
    // character or defaults to "U", and a first derivative of 1.5 widens its field by one column,
    // pushing later fields right before the line is cut back to 69. An eccentricity of 0.00000005
    // scales to 0.5 and rounds up to "0000001".
    const Case cases[] = {
        {"big catalogue number, line 1", OMMParser::synthesizeLine1(123456, "U", "", 2024, 1, 0, 0, 0, 0, 1), 3,
         "99999"},
        {"big catalogue number, line 2", OMMParser::synthesizeLine2(123456, 1, 1, 0.1, 1, 1, 1, 1), 3, "99999"},
        {"small catalogue number", OMMParser::synthesizeLine2(5, 1, 1, 0.1, 1, 1, 1, 1), 3, "00005"},
        {"empty classification", OMMParser::synthesizeLine1(5, "", "", 2024, 1, 0, 0, 0, 0, 1), 8, "U"},
        {"long classification", OMMParser::synthesizeLine1(5, "CLASSIFIED", "", 2024, 1, 0, 0, 0, 0, 1), 8, "C"},
        {"year 2000", OMMParser::synthesizeLine1(5, "U", "", 2000, 1.0, 0, 0, 0, 0, 1), 19, "00001.00000000"},
        {"first derivative of 1.5 pushes the rest right",
         OMMParser::synthesizeLine1(5, "U", "", 2024, 1, 1.5, 0, 0, 0, 999), 34, " 1.50000000  00000-0  00000-0 0  99"},
        {"revolution number is not limited", OMMParser::synthesizeLine2(5, 1, 1, 0.1, 1, 1, 1, 123456), 64, "12345"},
        {"element-set number of 10000", OMMParser::synthesizeLine1(5, "U", "", 2024, 1, 0, 0, 0, 0, 10000), 65,
         "1000"},
        {"eccentricity rounds half away from zero", OMMParser::synthesizeLine2(5, 1, 1, 0.00000005, 1, 1, 1, 1), 27,
         "0000001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Whatever overflowed, every line keeps the length and a valid final checksum.
        ASSERT_EQ(c.line.size(), 69u) << c.line;
        EXPECT_EQ(c.line.substr(c.column - 1, c.expected.size()), c.expected) << c.line;
        EXPECT_EQ(lastDigit(c.line), OMMParser::checksum(c.line.substr(0, 68))) << c.line;
    }
}

TEST(ElementLineWriterTest, InternationalDesignators)
{
    // A leading four-digit year followed by a hyphen is reduced to two digits and that one hyphen
    // dropped ("1998--067A" keeps the second); anything else passes unchanged; the result is
    // padded or cut to eight characters.
    const std::pair<const char*, const char*> cases[] = {
        {"", "        "},         {"98067A", "98067A  "}, {"2024-001ABCD", "24001ABC"}, {"-067A", "-067A   "},
        {"ABCD-067A", "ABCD-067"}, {"1998--067A", "98-067A "}, {"1998-067A", "98067A  "}, {"2001-", "2001-   "},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(OMMParser::formatIntlDesignator(input), expected) << input;
    }
}

TEST(ElementLineWriterTest, SignedDecimalsAndChecksums)
{
    // One sign column (space or minus), the leading zero dropped, eight decimals; a whole part
    // other than zero stays, as in " 1.50000000".
    EXPECT_EQ(OMMParser::formatSignedDecimal(0.00012345), " .00012345");
    EXPECT_EQ(OMMParser::formatSignedDecimal(-0.00012345), "-.00012345");
    EXPECT_EQ(OMMParser::formatSignedDecimal(0.0), " .00000000");
    EXPECT_EQ(OMMParser::formatSignedDecimal(1.5), " 1.50000000");

    // Digits add their value and a minus adds 1, so "12345-3" sums to 19 and gives 9; letters,
    // spaces, points and plus signs add nothing, leaving only the 9 in "A .+ 9".
    EXPECT_EQ(OMMParser::checksum(""), 0);
    EXPECT_EQ(OMMParser::checksum("12345-3"), (1 + 2 + 3 + 4 + 5 + 1 + 3) % 10);
    EXPECT_EQ(OMMParser::checksum("A .+ 9"), 9);

    // Pads with spaces or cuts to exactly the given width.
    EXPECT_EQ(OMMParser::padOrTruncate("abc", 5), "abc  ");
    EXPECT_EQ(OMMParser::padOrTruncate("abcdef", 3), "abc");
}

TEST(ElementLineWriterTest, ExponentNotation)
{
    // The text reads as sign, five mantissa digits and a signed exponent for 0.mantissa ×
    // 10^exponent: 0.00012345 is 0.12345e-3. Rounding can carry: 9.999996e-5 rounds to 0.100000e-3
    // and is shown as " 10000-3", and 0.099999996 as " 10000+0". Exponents of two digits, as for
    // 1e-11 = 0.1e-10, lengthen the text; -0.0 keeps a space for its sign.
    const std::pair<double, const char*> cases[] = {
        {0.0, " 00000-0"},          {-0.0, " 00000-0"},          {0.00012345, " 12345-3"},
        {-2.5e-5, "-25000-4"},      {1.0, " 10000+1"},           {0.5, " 50000+0"},
        {1.2345e-13, " 12345-12"},  {9.999996e-5, " 10000-3"},   {-9.999996e-5, "-10000-3"},
        {1e-11, " 10000-10"},       {1e-12, " 10000-11"},        {1e-13, " 10000-12"},
        {1e-14, " 10000-13"},       {0.099999996, " 10000+0"},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(OMMParser::formatExponentNotation(value), expected) << value;
    }
    // Whatever the value, five mantissa digits that read back to it.
    for (double value = 1.1e-12; value < 2e3; value *= 1.37) {
        for (const double v : {value, -value}) {
            const std::string text = OMMParser::formatExponentNotation(v);
            ASSERT_EQ(text.find_first_of("+-", 1), 6u) << v << " -> " << text;
            const double back = TLEParser::parseExponentNotation(text);
            EXPECT_NEAR(back / v, 1.0, 5.1e-5) << v << " -> " << text;
        }
    }
}

// Overrides are appended after the full member list, so they must begin with a comma, and each one
// repeats a member that is already present; the reader takes the later of the two.
std::string ommRecord(const std::string& overrides = "")
{
    std::string record = R"({"OBJECT_NAME":"ISS ZARYA","OBJECT_ID":"1998-067A","EPOCH":"2024-01-01T12:00:00.000000",)"
                         R"("MEAN_MOTION":15.72125391,"ECCENTRICITY":0.0006703,"INCLINATION":51.6416,)"
                         R"("RA_OF_ASC_NODE":247.4627,"ARG_OF_PERICENTER":130.536,"MEAN_ANOMALY":325.0288,)"
                         R"("EPHEMERIS_TYPE":0,"CLASSIFICATION_TYPE":"U","NORAD_CAT_ID":25544,"ELEMENT_SET_NO":999,)"
                         R"("REV_AT_EPOCH":56353,"BSTAR":0.00012345,"MEAN_MOTION_DOT":0.00012345,"MEAN_MOTION_DDOT":0)";
    return record + overrides + "}";
}

TEST(OMMReaderTest, ReadsARecordIntoAnElementSet)
{
    // The epoch at noon of the first day gives a day of 1.5, and a parsed record carries an empty
    // source.
    const auto sets = OMMParser::parse("[" + ommRecord() + "]");
    ASSERT_EQ(sets.size(), 1u);
    const TLEData& t = sets[0];
    EXPECT_EQ(t.name, "ISS ZARYA");
    EXPECT_EQ(t.noradId, 25544);
    EXPECT_EQ(t.epochYear, 2024);
    EXPECT_DOUBLE_EQ(t.epochDays, 1.5);
    EXPECT_EQ(t.meanMotion, 15.72125391);
    EXPECT_EQ(t.eccentricity, 0.0006703);
    EXPECT_EQ(t.inclination, 51.6416);
    EXPECT_EQ(t.raan, 247.4627);
    EXPECT_EQ(t.argPerigee, 130.536);
    EXPECT_EQ(t.meanAnomaly, 325.0288);
    EXPECT_EQ(t.bstar, 0.00012345);
    EXPECT_EQ(t.revNumber, 56353);
    EXPECT_EQ(t.source, "");
    EXPECT_EQ(t.line1, "1 25544U 98067A   24001.50000000  .00012345  00000-0  12345-3 0  9995");
    EXPECT_EQ(t.line2, "2 25544  51.6416 247.4627 0006703 130.5360 325.0288 15.72125391563537");
}

TEST(OMMReaderTest, WrittenLinesReadBackToTheSameElements)
{
    const std::string records[] = {
        ommRecord(),
        ommRecord(R"(,"NORAD_CAT_ID":7530,"EPOCH":"1999-12-31T23:59:59.999","ECCENTRICITY":0.7312,)"
                  R"("BSTAR":-2.5e-5,"MEAN_MOTION":2.00612345,"INCLINATION":101.2,"REV_AT_EPOCH":1)"),
        ommRecord(R"(,"NORAD_CAT_ID":43017,"EPOCH":"2023-03-01T06:00:00","BSTAR":9.999996e-5,)"
                  R"("MEAN_MOTION_DDOT":1.2e-9,"MEAN_MOTION_DOT":-0.00000123,"ECCENTRICITY":0)"),
    };
    // Each tolerance below is half a unit of the last digit written: four decimals for angles,
    // seven digits of eccentricity, eight decimals of mean motion, and five mantissa digits for
    // the drag term taken relative to its size.
    for (const auto& record : records) {
        const auto sets = OMMParser::parse("[" + record + "]");
        ASSERT_EQ(sets.size(), 1u) << record;
        const TLEData& omm = sets[0];
        SCOPED_TRACE(omm.line1 + "\n" + omm.line2);
        ASSERT_EQ(omm.line1.size(), 69u);
        ASSERT_EQ(omm.line2.size(), 69u);
        EXPECT_EQ(lastDigit(omm.line1), OMMParser::checksum(omm.line1.substr(0, 68)));
        EXPECT_EQ(lastDigit(omm.line2), OMMParser::checksum(omm.line2.substr(0, 68)));

        const auto text = TLEParser::parseTwoLines(omm.name, omm.line1, omm.line2);
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(text->noradId, omm.noradId);
        EXPECT_EQ(text->epochYear, omm.epochYear);
        EXPECT_NEAR(text->epochDays, omm.epochDays, 5e-9);
        EXPECT_NEAR(text->inclination, omm.inclination, 5e-5);
        EXPECT_NEAR(text->raan, omm.raan, 5e-5);
        EXPECT_NEAR(text->eccentricity, omm.eccentricity, 5e-8);
        EXPECT_NEAR(text->argPerigee, omm.argPerigee, 5e-5);
        EXPECT_NEAR(text->meanAnomaly, omm.meanAnomaly, 5e-5);
        EXPECT_NEAR(text->meanMotion, omm.meanMotion, 5e-9);
        EXPECT_NEAR(text->bstar, omm.bstar, std::fabs(omm.bstar) * 5e-5);
        EXPECT_EQ(text->revNumber, omm.revNumber);
    }
}

TEST(OMMReaderTest, OneUndecodableRecordFailsTheWholeDocument)
{
    const std::string good = ommRecord();
    // Every document here must read as empty: wrong JSON types, fractions in integer members,
    // 1e999 beyond a double, integers beyond the 64-bit range on either side, and null, nested,
    // trailing or truncated structure anywhere after a good record.
    const std::string cases[] = {
        "",
        "not json",
        "[]",
        good, // an object alone is not a document
        "[" + good + ",1]",
        "[" + good + "," + ommRecord(R"(,"BSTAR":null)") + "]",
        "[" + good + "," + ommRecord(R"(,"NORAD_CAT_ID":"25544")") + "]",
        "[" + good + "," + ommRecord(R"(,"NORAD_CAT_ID":25544.5)") + "]",
        "[" + good + "," + ommRecord(R"(,"OBJECT_NAME":5)") + "]",
        "[" + good + "," + ommRecord(R"(,"REV_AT_EPOCH":"1")") + "]",
        "[" + good + "," + ommRecord(R"(,"MEAN_MOTION":"15.5")") + "]",
        "[" + good + "," + ommRecord(R"(,"BSTAR":1e999)") + "]", // beyond a double: not JSON we can read
        "[" + good + "," + ommRecord(R"(,"INCLINATION":true)") + "]",
        "[" + good + "," + ommRecord(R"(,"NORAD_CAT_ID":9223372036854775808)") + "]",
        "[" + good + "," + ommRecord(R"(,"NORAD_CAT_ID":18446744073709551616)") + "]",
        // Below the range as above it, though a double rounds these to -2^63.
        "[" + good + "," + ommRecord(R"(,"NORAD_CAT_ID":-9223372036854775809)") + "]",
        "[" + good + "," + ommRecord(R"(,"REV_AT_EPOCH":-9223372036854776000)") + "]",
        "[" + good + "," + ommRecord(R"(,"ELEMENT_SET_NO":-9223372036854775809.0)") + "]",
        "[" + good + "," + ommRecord(R"(,"EPHEMERIS_TYPE":-9.223372036854775809e18)") + "]",
        // A true fraction that a double rounds to a whole number.
        "[" + good + "," + ommRecord(R"(,"NORAD_CAT_ID":25544.00000000000001)") + "]",
        "[" + good + "," + ommRecord(R"(,"BSTAR":1,"BSTAR":[1])") + "]", // the later of two counts
        "[" + good + ",null]",
        "[[" + good + "]]",
        "[" + good + "]x",
        "[" + good, // cut short
    };
    for (const auto& document : cases) {
        EXPECT_TRUE(OMMParser::parse(document).empty()) << document;
    }
    // A missing required member fails it the same way.
    std::string withoutBstar = ommRecord();
    // 19 is the length of "BSTAR":0.00012345, including its comma, so the member is removed whole.
    withoutBstar.replace(withoutBstar.find(R"("BSTAR":0.00012345,)"), 19, "");
    EXPECT_TRUE(OMMParser::parse("[" + good + "," + withoutBstar + "]").empty());
}

TEST(OMMReaderTest, RecordsWithUnreadableEpochsAreDroppedAlone)
{
    // Only the record whose epoch ends in "Z" is lost; unknown members of any type are skipped,
    // and a second record with catalogue number 4 is kept beside the first.
    const std::string document = "[" + ommRecord(R"(,"NORAD_CAT_ID":1)") + "," +
                                 ommRecord(R"(,"NORAD_CAT_ID":2,"EPOCH":"2024-01-01T00:00:00Z")") + "," +
                                 ommRecord(R"(,"NORAD_CAT_ID":4,"EXTRA":{"x":[1,null]},"TLE_LINE1":7)") + "," +
                                 ommRecord(R"(,"NORAD_CAT_ID":4)") + "]";
    const auto sets = OMMParser::parse(document);
    ASSERT_EQ(sets.size(), 3u);
    EXPECT_EQ(sets[0].noradId, 1);
    EXPECT_EQ(sets[1].noradId, 4) << "unknown members are ignored";
    EXPECT_EQ(sets[2].noradId, 4) << "duplicates are kept";
}

// Members are read as the document gives them, wherever they stand in the
// record; of a member given twice the later counts, and the names inside
// another member's value are not the record's.
TEST(OMMReaderTest, MembersAreTakenFromTheRecordItself)
{
    // An integer member accepts any JSON number that is exactly whole, in decimal or exponent
    // form, and -0.0 gives 0. Names nested inside another member's value are not matched, and a
    // NORAD_CAT_ID written first is overridden by the record's later 25544.
    const struct {
        std::string record;
        std::int64_t noradId;
    } cases[] = {
        {ommRecord(R"(,"NORAD_CAT_ID":"x","NORAD_CAT_ID":7)"), 7},
        {ommRecord(R"(,"NORAD_CAT_ID":-7)"), -7},
        {ommRecord(R"(,"NORAD_CAT_ID":2.5e1)"), 25},
        {ommRecord(R"(,"NORAD_CAT_ID":2554400e-2)"), 25544},
        {ommRecord(R"(,"NORAD_CAT_ID":-0.0)"), 0},
        // The ends of the range, however written; a number member takes
        // an integer beyond it.
        {ommRecord(R"(,"NORAD_CAT_ID":-9223372036854775808)"), std::numeric_limits<std::int64_t>::min()},
        {ommRecord(R"(,"NORAD_CAT_ID":-9.223372036854775808e18)"), std::numeric_limits<std::int64_t>::min()},
        {ommRecord(R"(,"NORAD_CAT_ID":9223372036854775807)"), std::numeric_limits<std::int64_t>::max()},
        {ommRecord(R"(,"NORAD_CAT_ID":9223372036854775807.0)"), std::numeric_limits<std::int64_t>::max()},
        {ommRecord(R"(,"MEAN_MOTION_DOT":-9223372036854775809)"), 25544},
        {ommRecord(R"(,"X":{"NORAD_CAT_ID":1,"BSTAR":[{"OBJECT_NAME":2}]},"Y":[[],{}])"), 25544},
        {R"({"NORAD_CAT_ID":8,)" + ommRecord().substr(1), 25544},
    };
    for (const auto& c : cases) {
        const auto sets = OMMParser::parse("[" + c.record + "]");
        ASSERT_EQ(sets.size(), 1u) << c.record;
        EXPECT_EQ(sets[0].noradId, c.noradId) << c.record;
        EXPECT_EQ(sets[0].name, "ISS ZARYA") << c.record;
    }
}

TEST(OMMReaderTest, OptionalMembersDefaultAndNamesStayUntrimmed)
{
    // Absent or null optional members fall back to defaults: classification "U", a blank
    // designator, revolution 0, and zero for both derivatives, ephemeris type and element-set
    // number. NORAD_CAT_ID_X is just an unknown member, not a match for NORAD_CAT_ID.
    const std::string minimal =
        R"([{"OBJECT_NAME":"  SAT  ","NORAD_CAT_ID":12345,"EPOCH":"2024-01-01T00:00:00","MEAN_MOTION":15,)"
        R"("ECCENTRICITY":0.001,"INCLINATION":97,"RA_OF_ASC_NODE":10,"ARG_OF_PERICENTER":20,"MEAN_ANOMALY":30,)"
        R"("BSTAR":0,"CLASSIFICATION_TYPE":null,"OBJECT_ID":null,"REV_AT_EPOCH":null,"NORAD_CAT_ID_X":1}])";
    const auto sets = OMMParser::parse(minimal);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].name, "  SAT  ");
    EXPECT_EQ(sets[0].revNumber, 0);
    EXPECT_EQ(sets[0].line1, OMMParser::synthesizeLine1(12345, "U", "", 2024, 1.0, 0, 0, 0, 0, 0));
    // Columns 8 to 17: the classification, a space, then the eight-column designator left blank.
    EXPECT_EQ(sets[0].line1.substr(7, 10), "U         ");
}

TEST(OMMReaderTest, EpochRule)
{
    struct Case {
        const char* text;
        std::optional<std::pair<std::int64_t, double>> expected;
    };
    // Day of year plus the time as a fraction of a day: 2024 is a leap year, so December 31 is day
    // 366 and noon adds 0.5; 2023-03-01 is 31 + 28 + 1 = 60 plus 6/24. Hour 24 and day 32 are not
    // range-checked and simply add on. Seconds are required, no zone suffix or space separator is
    // accepted, and ordinal dates are refused.
    const Case cases[] = {
        {"2024-01-01T00:00:00", {{2024, 1.0}}},
        {"2024-12-31T12:00:00", {{2024, 366.5}}},
        {"2023-03-01T06:00:00", {{2023, 60.25}}},
        {"2024-01-01T24:00:00", {{2024, 2.0}}},
        {"2024-01-32T00:00:00", {{2024, 32.0}}},
        {"2024-01-01T00:00:30.5", {{2024, 1.0 + 30.5 / 86400.0}}},
        {"2024-01-01T12:00", std::nullopt},
        {"2024-01-01T00:00:00Z", std::nullopt},
        {"2024-01-01T00:00:00+00:00", std::nullopt},
        {"2024-01-01 00:00:00", std::nullopt},
        {"2024-001T00:00:00", std::nullopt},
        {"", std::nullopt},
        {"2024-01-01Tab:00:00", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto epoch = OMMParser::parseEpoch(c.text);
        ASSERT_EQ(epoch.has_value(), c.expected.has_value()) << c.text;
        if (epoch) {
            EXPECT_EQ(epoch->year, c.expected->first) << c.text;
            EXPECT_DOUBLE_EQ(epoch->days, c.expected->second) << c.text;
        }
    }
}

TEST(OMMReaderTest, LooksLikeJSON)
{
    // Leading whitespace, including Unicode spaces and line separators, is skipped, and the text
    // counts as JSON when the next character opens an array or object; text that is empty or only
    // whitespace does not.
    EXPECT_TRUE(OMMParser::looksLikeJSON("  \r\n\t[{}]"));
    EXPECT_TRUE(OMMParser::looksLikeJSON("{"));
    EXPECT_TRUE(OMMParser::looksLikeJSON("\xC2\xA0\xE2\x80\xA8[")); // no-break space, line separator
    EXPECT_FALSE(OMMParser::looksLikeJSON("1 25544U"));
    EXPECT_FALSE(OMMParser::looksLikeJSON(""));
    EXPECT_FALSE(OMMParser::looksLikeJSON(" \n "));
}

} // namespace
} // namespace zelvane
