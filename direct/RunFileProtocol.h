#pragma once

#include <QByteArray>
#include <QString>

// The run-file device's text protocol: each command of the PC is answered by one reply line.
namespace RunFileProtocol {

constexpr quint16 DevicePort = 10089;
inline constexpr char ConnectCommand[] = "@remoteConn,1\r";
inline constexpr char StartBootloaderCommand[] = "@FBP,\r";
// "@FBI," + the size in decimal + CR.
QByteArray FileSizeCommand(qint64 size);

// A reply and the beginning that accepts it: its first `length` characters of `text`.
struct ExpectedReply {
    const char* text;
    int length;
};
inline constexpr ExpectedReply Connected{"#remoteConn,KIVA Connected ", 26};
inline constexpr ExpectedReply SizeAccepted{"#FBI,OK,", 7};
inline constexpr ExpectedReply FileReceived{"#FBPREADY", 9};
inline constexpr ExpectedReply BootloaderStarted{"#FBI,OK,", 7};

// Compared exactly, case-sensitive; a shorter reply is not accepted.
bool Accepts(const ExpectedReply& expected, const QByteArray& reply);

// The reply as the log shows it: control characters escaped (\r, \n, \t, \xHH), so that a device
// cannot drive the terminal of a command-line job.
QString LogText(const QByteArray& reply);

} // namespace RunFileProtocol
