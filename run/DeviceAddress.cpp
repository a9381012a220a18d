#include "run/DeviceAddress.h"

#include "platform/ftp/FtpRemotePath.h"

bool IsDeviceAddress(const QString& text)
{
    return IsValidIPv4Address(text) && text != QLatin1String("0.0.0.0");
}
