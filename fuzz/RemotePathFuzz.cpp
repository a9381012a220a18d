// Remote file and folder names as they come from settings, the command line and a device's
// listing: what passes the checks must not break an FTP command or leave its folder.
#include "FuzzCheck.h"

#include "platform/ftp/FtpRemotePath.h"

namespace {

bool breaksCommand(const QString& text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')) || text.contains(QChar(0));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = FuzzText(data, size);
    // The first line names a folder to change to, the rest a file in it.
    const qsizetype split = text.indexOf(QLatin1Char('\n'));
    const QString path = split < 0 ? text : text.first(split);
    const QString name = split < 0 ? QString() : text.sliced(split + 1);

    if (IsValidRemoteFileName(name))
        FUZZ_CHECK(!breaksCommand(name) && !name.contains(QLatin1Char('/')) && name != QLatin1String("..") &&
                   name != QLatin1String("."));
    if (!IsValidRemoteFolderPath(path))
        return 0;
    FUZZ_CHECK(!breaksCommand(path));

    const RemoteFolder folder = RemoteFolder().Resolved(path);
    FUZZ_CHECK(folder.IsAbsolute() == path.startsWith(QLatin1Char('/')));
    FUZZ_CHECK(!breaksCommand(folder.Text()));
    // Resolving the folder's own text again leads to the same folder.
    FUZZ_CHECK(RemoteFolder().Resolved(folder.Text()) == folder);

    const QByteArray url = folder.UrlPath();
    for (const char c : url)
        FUZZ_CHECK(c > ' ' && c < 0x7f && c != '?' && c != '#');
    // libcurl takes a URL path that ends in "/" once decoded as a folder (the root is "%2F").
    FUZZ_CHECK(url.isEmpty() || QByteArray::fromPercentEncoding(url).endsWith('/'));

    if (IsValidRemoteFileName(name)) {
        const QString absolute = folder.AbsolutePathOf(name, QStringLiteral("/home/device"));
        FUZZ_CHECK(absolute.startsWith(QLatin1Char('/')) && absolute.endsWith(QLatin1Char('/') + name));
    }
    return 0;
}
