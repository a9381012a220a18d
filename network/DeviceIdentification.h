#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

struct Target;

// Reading the device's "SysInfo.txt", and device text made safe to log.
void ParseSysInfo(const QStringList& lines, Target& target);
// The "M4 Firmware:" version of "SysInfo.txt" as three-decimal text, or as printed when it is
// no number.
QString ReportedFirmwareVersion(const QStringList& lines);
// The lines of a downloaded "SysInfo.txt": a byte-order mark selects the encoding, otherwise the
// locale's; CR LF, LF and a lone CR each end a line.
QStringList SysInfoLines(const QByteArray& content);
// Text from a device or a file as it may be logged: every control character but the tab shown
// escaped ("\x1b"); applying it again changes nothing.
QString PrintableText(const QString& text);
// The same for text of several lines: CR LF, LF and a lone CR become one line feed each, every
// other control character but the tab is shown escaped. AddLog passes every line through it.
QString PrintableLines(const QString& text);
