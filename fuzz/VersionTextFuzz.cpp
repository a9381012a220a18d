// Version texts from configuration headers and settings, and the versions of image headers (a
// float as its four bytes) formatted back to text.
#include "FuzzCheck.h"

#include "platform/registers/VersionText.h"

#include <cmath>
#include <cstring>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const std::optional<double> parsed = VersionText::Parse(text))
        FUZZ_CHECK(std::isfinite(*parsed));

    if (size < sizeof(float))
        return 0;
    float version = 0;
    std::memcpy(&version, data, sizeof version);
    const std::string formatted = VersionText::Format(version);
    FUZZ_CHECK(!formatted.empty());
    const std::optional<long long> thousandths = VersionText::Thousandths(version);
    FUZZ_CHECK(thousandths.has_value() == std::isfinite(version) || std::fabs(version) >= 1e15f);
    // What the program writes it reads back as the same thousandths (while a double holds them exactly).
    if (thousandths && std::llabs(*thousandths) < 1'000'000'000'000LL) {
        const std::optional<double> reread = VersionText::Parse(formatted);
        FUZZ_CHECK(reread.has_value());
        FUZZ_CHECK(std::llround(*reread * 1000) == *thousandths);
    }
    return 0;
}
