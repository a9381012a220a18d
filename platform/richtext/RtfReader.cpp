#include "platform/richtext/RtfReader.h"

QString RtfToHtml(const QByteArray& rtf)
{
    return QString::fromLatin1(rtf).toHtmlEscaped();
}
