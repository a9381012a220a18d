// "SysInfo.txt" as a device sends it: split into lines, read into a Target, logged, and its model
// code read as a number.
#include "FuzzCheck.h"

#include "network/DeviceIdentification.h"
#include "network/ImageChecks.h"
#include "run/Target.h"

#include <stdexcept>

namespace {

bool trimmed(const QString& value)
{
    return value.isEmpty() || (value.front().unicode() > ' ' && value.back().unicode() > ' ');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QStringList lines = SysInfoLines(FuzzBytes(data, size));
    for (const QString& line : lines)
        FUZZ_CHECK(!line.contains(QLatin1Char('\r')) && !line.contains(QLatin1Char('\n')));

    Target target;
    ParseSysInfo(lines, target);
    for (const QString* value : {&target.ModelName, &target.FirmwareVersion, &target.ModelCodeID}) {
        FUZZ_CHECK(trimmed(*value));
        const QString printable = PrintableText(*value);
        FUZZ_CHECK(HasOnlyPrintable(printable, false));
        FUZZ_CHECK(PrintableText(printable) == printable);
    }
    const QString logged = PrintableLines(lines.join(QLatin1Char('\n')));
    FUZZ_CHECK(HasOnlyPrintable(logged, true));
    FUZZ_CHECK(logged.count(QLatin1Char('\n')) == std::max<qsizetype>(lines.size() - 1, 0));

    try {
        DeviceModelId(target);
    } catch (const std::invalid_argument&) {
        // a code that is no 32-bit hexadecimal number is refused this way
    }
    try {
        VersionToFloat(target.FirmwareVersion);
    } catch (const std::invalid_argument&) {
    }
    return 0;
}
