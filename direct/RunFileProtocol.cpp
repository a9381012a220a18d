/*
 * Builds the commands of the run-file text protocol, checks replies against their expected
 * beginnings and escapes reply bytes for the log.
 */
#include "direct/RunFileProtocol.h"

namespace RunFileProtocol {

QByteArray FileSizeCommand(qint64 size)
{
    // Example: a size of 1234 gives "@FBI,1234\r".
    return QByteArrayLiteral("@FBI,") + QByteArray::number(size) + '\r';
}

bool Accepts(const ExpectedReply& expected, const QByteArray& reply)
{
    // The size check comes first, so a short reply never matches. Only `length` characters count:
    // SizeAccepted compares "#FBI,OK" alone.
    return reply.size() >= expected.length && reply.left(expected.length) == QByteArray(expected.text, expected.length);
}

QString LogText(const QByteArray& reply)
{
    QByteArray shown;
    for (const char c : reply) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\r')
            shown += "\\r";
        else if (c == '\n')
            shown += "\\n";
        else if (c == '\t')
            shown += "\\t";
        else if (byte < 0x20 || byte == 0x7f)
            shown += "\\x" + QByteArray::number(byte, 16).rightJustified(2, '0');
        else
            shown += c;
    }
    return QString::fromLocal8Bit(shown);
}

} // namespace RunFileProtocol
