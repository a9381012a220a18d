#include "platform/ftp/FtpRemotePath.h"

#include <QUrl>

#include <arpa/inet.h>

namespace {

bool hasCommandBreak(const QString& text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')) || text.contains(QChar(0));
}

QByteArray encodedPart(const QString& part)
{
    // A ".." that reached the URL as such would be folded away by libcurl's URL parser.
    if (part == QLatin1String(".."))
        return QByteArrayLiteral("%2E%2E");
    // Everything but letters, digits and "-._~" is escaped, so a space becomes %20 and a part can
    // never add a path separator of its own.
    return QUrl::toPercentEncoding(part);
}

} // namespace

bool IsValidRemoteFileName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") && !hasCommandBreak(name) &&
           !name.contains(QLatin1Char('/'));
}

bool IsValidRemoteFolderPath(const QString& path)
{
    return !path.isEmpty() && !hasCommandBreak(path);
}

bool IsValidIPv4Address(const QString& text)
{
    // inet_pton reads up to the first NUL: "127.0.0.1\0junk" would pass as 127.0.0.1.
    if (text.contains(QChar(0)))
        return false;
    in_addr address{};
    return inet_pton(AF_INET, text.toLatin1().constData(), &address) == 1;
}

RemoteFolder RemoteFolder::Resolved(const QString& path) const
{
    RemoteFolder result = *this;
    // A leading "/" starts over from the root: "/bin" taken from the folder "a/b" gives the
    // absolute folder "/bin".
    if (path.startsWith(QLatin1Char('/'))) {
        result.absolute = true;
        result.parts.clear();
    }
    // Empty parts are skipped, so "a//b/" adds just "a" and "b", and "/" alone leaves the absolute
    // root with no parts.
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part != QLatin1String("..")) {
            result.parts.append(part);
        } else if (!result.parts.isEmpty() && result.parts.last() != QLatin1String("..")) {
            result.parts.removeLast();
        } else if (!result.absolute) {
            result.parts.append(part);  // above the login folder: only the server knows where that is
        }
    }
    return result;
}

QString RemoteFolder::Text() const
{
    const QString joined = parts.join(QLatin1Char('/'));
    return absolute ? QLatin1Char('/') + joined : joined;
}

QByteArray RemoteFolder::UrlPath() const
{
    // An absolute folder starts with an encoded "/", which libcurl takes as the root instead of
    // the login folder.
    QByteArray path = absolute ? QByteArrayLiteral("%2F") : QByteArray();
    for (const QString& part : parts)
        path += encodedPart(part) + '/';
    return path;
}

QString RemoteFolder::AbsolutePathOf(const QString& name, const QString& loginFolder) const
{
    // Trailing slashes of the login folder are chopped: "/home/u/" with the parts "bin" and the
    // name "f" gives "/home/u/bin/f"; the absolute root with "f" gives "/f".
    QString path = absolute ? QString() : loginFolder;
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    for (const QString& part : parts)
        path += QLatin1Char('/') + part;
    return path + QLatin1Char('/') + name;
}
