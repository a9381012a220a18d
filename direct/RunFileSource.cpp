#include "direct/RunFileSource.h"

#include <QFileInfo>

#include <algorithm>
#include <limits>

bool RunFileSource::Open(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return false;
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    size = file.size();  // of the file now open, whatever the path names later
    read = 0;
    return size <= std::numeric_limits<qint32>::max();
}

bool RunFileSource::ReadChunk(QByteArray& chunk, qint64 maxBytes)
{
    const qint64 wanted = std::min(maxBytes, size - read);
    chunk.resize(wanted);
    qint64 got = 0;
    while (got < wanted) {
        const qint64 count = file.read(chunk.data() + got, wanted - got);
        if (count < 0)
            return fail(QStringLiteral("The run file could not be read: ") + file.errorString());
        if (count == 0)
            return fail(QStringLiteral("The run file became shorter than %1 bytes while it was sent").arg(size));
        got += count;
    }
    read += got;
    char extra = 0;
    if (read == size && wanted > 0 && file.read(&extra, 1) > 0)
        return fail(QStringLiteral("The run file grew beyond %1 bytes while it was sent").arg(size));
    return true;
}

bool RunFileSource::fail(const QString& text)
{
    errorText = text;
    return false;
}
