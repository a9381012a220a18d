/*
 * Finds the PC's IPv4 address toward a device. It first asks the system's routing through a
 * connected UDP socket, then falls back to listing the interfaces. It also compares addresses by
 * their leading text.
 */
#include "direct/PcAddress.h"

#include <QHostAddress>
#include <QNetworkInterface>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A UDP socket "connected" to the address sends nothing; its local address is the route's source.
QString routeSource(const QString& deviceAddress)
{
    sockaddr_in device{};
    device.sin_family = AF_INET;
    device.sin_port = htons(9);
    // Text that is not a dotted IPv4 address fails here, and the caller falls back to the
    // interface list.
    if (inet_pton(AF_INET, deviceAddress.toLatin1().constData(), &device.sin_addr) != 1)
        return {};
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return {};
    QString result;
    sockaddr_in local{};
    socklen_t length = sizeof local;
    // A zero local address means the system chose no source, and the result stays empty.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&device), sizeof device) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0 && local.sin_addr.s_addr != 0)
        result = QHostAddress(ntohl(local.sin_addr.s_addr)).toString();
    // Closed on every path once the socket was opened.
    close(fd);
    return result;
}

QString firstNonLoopback()
{
    // The first match in the order QNetworkInterface lists its addresses wins.
    for (const QHostAddress& address : QNetworkInterface::allAddresses())
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
            return address.toString();
    return {};
}

} // namespace

QString PcAddressToward(const QString& deviceAddress)
{
    const QString source = routeSource(deviceAddress);
    return source.isEmpty() ? firstNonLoopback() : source;
}

bool PcAddressMatches(const QString& pcAddress, const QString& prefix)
{
    // left() returns all of a shorter address, so a shorter address matches only if equal to the
    // prefix; an empty prefix matches any address.
    return pcAddress.left(prefix.size()) == prefix;
}
