#include "platform/ftp/FtpDialogue.h"

#include <cctype>

namespace {

// Appends bytes to `pending` and takes out every complete line, so that a command split over two
// sends is still seen (and masked) whole.
QByteArrayList completeLines(QByteArray& pending, const QByteArray& bytes)
{
    pending += bytes;
    QByteArrayList lines;
    qsizetype end;
    while ((end = pending.indexOf('\n')) >= 0) {
        QByteArray line = pending.left(end);
        pending.remove(0, end + 1);
        while (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            lines.append(line);
    }
    return lines;
}

// A reply line that ends a reply ("226 Done", not "211-Features" nor a continuation line).
bool isLastLineOfReply(const QByteArray& line)
{
    return line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0])) &&
           std::isdigit(static_cast<unsigned char>(line[1])) && std::isdigit(static_cast<unsigned char>(line[2])) &&
           (line.size() == 3 || line[3] == ' ');
}

} // namespace

QByteArray MaskedCommand(const QByteArray& line)
{
    const QByteArray verb = line.left(4).toUpper();
    if (verb == "PASS" && (line.size() == 4 || line.at(4) == ' '))
        return QByteArrayLiteral("PASS ****");
    return line;
}

void FtpDialogue::CommandSent(const QByteArray& bytes)
{
    for (const QByteArray& line : completeLines(pendingCommand, bytes)) {
        const qsizetype blank = line.indexOf(' ');
        awaitingReply.append((blank < 0 ? line : line.left(blank)).toUpper());
        record(MaskedCommand(line));
    }
}

void FtpDialogue::ReplyReceived(const QByteArray& bytes)
{
    for (const QByteArray& line : completeLines(pendingReply, bytes)) {
        operationReplies.append(line);
        record(line);
        if (isLastLineOfReply(line) && line[0] != '1')  // a 1xx reply is followed by the final one
            exchanges.append({awaitingReply.isEmpty() ? QByteArray() : awaitingReply.takeFirst(), line});
    }
}

QByteArray FtpDialogue::LastReply() const
{
    return operationReplies.isEmpty() ? QByteArray() : operationReplies.last();
}

bool FtpDialogue::LastReplyNegative() const
{
    const QByteArray reply = LastReply();
    return reply.size() >= 3 && (reply.at(0) == '4' || reply.at(0) == '5');
}

QByteArray FtpDialogue::ReplyTo(const QByteArray& verb) const
{
    for (auto exchange = exchanges.crbegin(); exchange != exchanges.crend(); ++exchange) {
        if (exchange->first == verb)
            return exchange->second;
    }
    return {};
}

void FtpDialogue::record(const QByteArray& line)
{
    if (recording)
        log += line + "\r\n";
}
