/*
 * Converts between numbers and text through std::from_chars and std::to_chars, so the C locale
 * never affects the result. Each parser accepts only a text that is wholly one number and returns
 * nullopt otherwise. formatFixed falls back to formatShortest when its buffer is too small.
 */
#include "base/numeric_text.h"

#include <array>
#include <charconv>
#include <cmath>

namespace zelvane {

std::optional<double> parseDecimal(std::string_view text)
{
    if (text.empty()) {
        return std::nullopt;
    }
    std::string_view body = text;
    bool negative = false;
    // The sign is removed here and applied after parsing, so the check below sees the first digit
    // or point; for example, "+-1" leaves "-1" and is refused.
    if (body.front() == '+' || body.front() == '-') {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    if (body.empty()) {
        return std::nullopt;
    }
    const char first = body.front();
    if (!((first >= '0' && first <= '9') || first == '.')) {
        return std::nullopt; // no second sign, no "inf", no "nan"
    }
    double value = 0.0;
    const auto [end, ec] =
        std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        return std::nullopt;
    }
    // Trailing text is refused by the end check: "1.5x" stops at 'x' and gives nullopt.
    if (ec != std::errc() || end != body.data() + body.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::optional<std::int64_t> parseInt64(std::string_view text)
{
    if (text.empty()) {
        return std::nullopt;
    }
    std::string_view body = text;
    // For integers, from_chars takes '-' itself but not '+'. That is why only '+' is removed here,
    // and why a '-' after it is refused: otherwise "+-5" would read as -5.
    if (body.front() == '+') {
        body.remove_prefix(1);
        if (body.empty() || body.front() == '-') {
            return std::nullopt;
        }
    }
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value, 10);
    if (ec != std::errc() || end != body.data() + body.size()) {
        return std::nullopt;
    }
    return value;
}

std::string formatFixed(double value, int decimals)
{
    if (decimals < 0) {
        decimals = 0;
    }
    std::array<char, 512> buffer{};
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                         std::chars_format::fixed, decimals);
    if (ec != std::errc()) {
        // Only astronomically large values overflow the buffer.
        return formatShortest(value);
    }
    return std::string(buffer.data(), end);
}

std::string formatShortest(double value)
{
    std::array<char, 64> buffer{};
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    if (ec != std::errc()) {
        return {};
    }
    return std::string(buffer.data(), end);
}

std::optional<std::int64_t> truncateToInt64(double value)
{
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    constexpr double limit = 9223372036854775808.0;
    // The test `< -limit` still lets -2^63 through, since that value is exactly the int64 minimum.
    if (!std::isfinite(value) || value >= limit || value < -limit) {
        return std::nullopt;
    }
    // The cast truncates toward zero, so -2.7 gives -2 and 2.7 gives 2.
    return static_cast<std::int64_t>(value);
}

} // namespace zelvane
