// The device address as typed or read from the settings: what the check accepts is a dotted quad
// and nothing more.
#include "FuzzCheck.h"

#include "platform/ftp/FtpRemotePath.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = FuzzText(data, size);
    if (!IsValidIPv4Address(text))
        return 0;
    const QStringList parts = text.split(QLatin1Char('.'));
    FUZZ_CHECK(parts.size() == 4);
    for (const QString& part : parts) {
        bool ok = false;
        const int value = part.toInt(&ok, 10);
        FUZZ_CHECK(ok && value >= 0 && value <= 255 && !part.isEmpty() && part.size() <= 3);
        for (const QChar c : part)
            FUZZ_CHECK(c >= QLatin1Char('0') && c <= QLatin1Char('9'));
    }
    return 0;
}
