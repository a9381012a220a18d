#include "direct/PcAddress.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QUdpSocket>

#include <gtest/gtest.h>

namespace {

TEST(PcAddressTest, OnlyThePrefixsLengthOfTheAddressCounts)
{
    const struct {
        const char* address;
        const char* prefix;
        bool matches;
    } cases[] = {
        {"192.168.1.20", "192.168.1", true},
        {"192.168.10.5", "192.168.1", true},
        {"192.168.2.5", "192.168.1", false},
        {"10.0.0.1", "192.168.1", false},
        {"192.168", "192.168.1", false},
        {"", "192.168.1", false},
        {"127.0.0.1", "127.0.0", true},
        {"127.0.0.1", "", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PcAddressMatches(c.address, c.prefix), c.matches) << c.address << " / " << c.prefix;
}

// The source address the system picks for a datagram socket connected to `address` (a connect of a
// datagram socket sends nothing); empty when there is no route.
QString sourceTowards(const QString& address)
{
    QUdpSocket probe;
    probe.connectToHost(QHostAddress(address), 9);
    return probe.state() == QAbstractSocket::ConnectedState ? probe.localAddress().toString() : QString();
}

TEST(PcAddressTest, TheAddressIsTheOneOnTheWayToTheDevice)
{
    EXPECT_EQ(PcAddressToward("127.0.0.1"), "127.0.0.1");

    // An address of a documentation network, off this machine: nothing is sent to it.
    const QString offMachine = QStringLiteral("198.51.100.7");
    const QString routed = sourceTowards(offMachine);
    const QString found = PcAddressToward(offMachine);
    if (!routed.isEmpty()) {
        EXPECT_EQ(found, routed);
        EXPECT_NE(found, "127.0.0.1");
    } else {
        // No route off the machine: the first address that is not loopback, if there is one.
        QString firstOther;
        for (const QHostAddress& address : QNetworkInterface::allAddresses())
            if (firstOther.isEmpty() && address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
                firstOther = address.toString();
        EXPECT_EQ(found, firstOther);
    }
}

} // namespace
