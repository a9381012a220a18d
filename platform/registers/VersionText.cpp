/*
 * Converts firmware versions between floats, thousandths and text with "." as decimal mark,
 * without touching the locale. Thousandths prints the float through std::to_chars in scientific
 * form with eight significant digits, reads the digits back as an integer mantissa plus a decimal
 * exponent, and scales that to thousandths with rounding. Code and Format both start from its
 * result, so a version's code and its text agree. Parse stands apart: it trims blanks, takes one
 * sign itself and hands the rest to std::from_chars.
 */
#include "platform/registers/VersionText.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace VersionText {

namespace {

constexpr int SignificantDigits = 8;
constexpr int Decimals = 3;

long long powerOfTen(int exponent)
{
    long long value = 1;
    while (exponent-- > 0)
        value *= 10;
    return value;
}

std::string_view trimBlanks(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

} // namespace

std::optional<long long> Thousandths(float version)
{
    if (!std::isfinite(version))
        return std::nullopt;
    if (version == 0.0f)
        return 0;

    // "d.dddddddde±x": the float rounded to eight significant digits.
    char text[40];
    // Precision 7 after the point gives eight significant digits: 2.152f prints as
    // "2.1520000e+00", which is mantissa 21520000 and exponent 0.
    const auto written = std::to_chars(std::begin(text), std::end(text), static_cast<double>(version),
                                       std::chars_format::scientific, SignificantDigits - 1);
    std::string_view digits(text, static_cast<size_t>(written.ptr - text));
    const bool negative = digits.front() == '-';
    if (negative)
        digits.remove_prefix(1);
    const size_t exponentMark = digits.find('e');
    long long mantissa = 0;
    for (char c : digits.substr(0, exponentMark)) {
        if (c != '.')
            mantissa = mantissa * 10 + (c - '0');
    }
    const int exponent = std::atoi(std::string(digits.substr(exponentMark + 1)).c_str());

    // value = mantissa * 10^(exponent - 7), so thousandths = mantissa * 10^shift.
    const int shift = exponent - (SignificantDigits - 1) + Decimals;
    long long thousandths = 0;
    if (shift >= 0) {
        // An eight-digit mantissa times 10^10 stays below 1e18 and fits a long long; an exponent
        // of 15 or more (shift 11 and up) is refused.
        if (shift > 10)
            return std::nullopt;
        thousandths = mantissa * powerOfTen(shift);
    } else if (shift >= -SignificantDigits) {
        const long long divisor = powerOfTen(-shift);
        // Rounds the magnitude half up, which becomes half away from zero once the sign returns:
        // 2.152f has shift -4, so (21520000 + 5000) / 10000 = 2152. A shift below -8 (values under
        // 1e-4) leaves 0.
        thousandths = (mantissa + divisor / 2) / divisor;
    }
    return negative ? -thousandths : thousandths;
}

std::optional<int> Code(float version)
{
    const std::optional<long long> thousandths = Thousandths(version);
    if (!thousandths || *thousandths < std::numeric_limits<int>::min() || *thousandths > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(*thousandths);
}

std::string Format(float version)
{
    const std::optional<long long> thousandths = Thousandths(version);
    if (!thousandths) {
        char text[64];
        const auto written = std::to_chars(std::begin(text), std::end(text), static_cast<double>(version),
                                           std::chars_format::fixed, Decimals);
        return std::string(text, written.ptr);
    }
    const long long magnitude = std::llabs(*thousandths);
    std::string fraction = std::to_string(magnitude % 1000);
    // Pads the fraction to three digits, so 2005 thousandths give "2.005", not "2.5".
    fraction.insert(0, 3 - fraction.size(), '0');
    return (*thousandths < 0 ? "-" : "") + std::to_string(magnitude / 1000) + '.' + fraction;
}

std::optional<double> Parse(std::string_view text)
{
    text = trimBlanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // from_chars would also take "inf" and "nan"; a version starts with a digit or the mark.
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text.front())) || text.front() == '.'))
        return std::nullopt;
    double value = 0;
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // Trailing text is refused, so "2.152x" gives nothing. The sign was taken off before this call
    // because from_chars accepts "-" but not "+".
    if (parsed.ec != std::errc() || parsed.ptr != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return negative ? -value : value;
}

} // namespace VersionText
