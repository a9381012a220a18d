// The start of a firmware image or of a configuration file as the user picks it, and what the
// upload run makes of the header's fields.
#include "FuzzCheck.h"

#include "network/DeviceIdentification.h"
#include "network/ImageChecks.h"
#include "network/FileHeaders.h"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    QString error;
    if (const std::optional<ImageHeader> image = ParseImageHeader(bytes, error)) {
        FUZZ_CHECK(size >= static_cast<size_t>(ImageHeader::Size));
        FUZZ_CHECK(!FormatVersion(image->Version).isEmpty());
        try {
            VersionCode(image->Version);
        } catch (const std::invalid_argument&) {
            // no version code for infinities, NaN and huge values
        }
    } else {
        FUZZ_CHECK(!error.isEmpty());
    }

    error.clear();
    if (const std::optional<ConfigHeader> config = ParseConfigHeader(bytes, error)) {
        FUZZ_CHECK(config->ModelText.size() < 20 && !config->ModelText.contains('\0'));
        FUZZ_CHECK(config->VersionText.size() < 21 && !config->VersionText.contains('\0'));
        FUZZ_CHECK(HasOnlyPrintable(PrintableText(QString::fromLocal8Bit(config->ModelText)), false));
        try {
            VersionToFloat(QString::fromLocal8Bit(config->VersionText));
        } catch (const std::invalid_argument&) {
        }
    } else {
        FUZZ_CHECK(!error.isEmpty());
    }
    return 0;
}
