#pragma once

#include <optional>
#include <string>
#include <string_view>

// Firmware versions as text: three decimals and "." as decimal mark, whatever the user's locale.
// Every conversion here is locale-independent; none reads or changes a process-wide setting.
namespace VersionText {

// The version in thousandths, as its text shows it: written with eight significant digits first,
// then rounded half away from zero to three decimals (2.152f gives 2152 although the float lies
// below 2.152). Empty for infinities, NaN and magnitudes of 1e15 or more.
std::optional<long long> Thousandths(float version);

// The version code: the thousandths when they fit an int (2.152f gives 2152). Empty otherwise.
std::optional<int> Code(float version);

// "2.152" for 2.152f, "0.000" for 0, "-1.500" for -1.5; "nan", "inf" and plain fixed notation
// where there are no thousandths.
std::string Format(float version);

// A decimal number with "." as decimal mark: optional sign, optional exponent, blanks around it
// allowed. Empty for anything else, infinities and NaN included.
std::optional<double> Parse(std::string_view text);

} // namespace VersionText
