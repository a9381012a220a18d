#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSize>
#include <QString>

// The screen is read once, when the platform starts: a test that needs another screen runs a test
// of its own binary (usually a disabled one) in a process whose offscreen platform shows it.

struct ScreenRun {
    int exitCode = -1;  // -1: the process crashed or did not end
    QString output;     // standard output and error
    bool passed() const { return exitCode == 0 && output.contains(QStringLiteral("[  PASSED  ] 1 test")); }
};

// Runs the test `testName` ("Suite.Test", disabled ones included) on one screen of `pixels` device
// pixels at the scale `scale`, with the extra environment variables given.
ScreenRun RunTestOnScreen(const QString& testName, QSize pixels, const QByteArray& scale,
                          const QList<QPair<QString, QByteArray>>& environment = {});
