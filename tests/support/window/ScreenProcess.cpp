#include "support/window/ScreenProcess.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

ScreenRun RunTestOnScreen(const QString& testName, QSize pixels, const QByteArray& scale,
                          const QList<QPair<QString, QByteArray>>& environment)
{
    QTemporaryDir dir;
    const QString config = dir.filePath("screen.json");
    QFile file(config);
    file.open(QIODevice::WriteOnly);
    file.write(QStringLiteral(R"({"screens": [{"name": "test", "x": 0, "y": 0, "width": %1, "height": %2,
                                   "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                   .arg(pixels.width())
                   .arg(pixels.height())
                   .toUtf8());
    file.close();

    QProcess process;
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    variables.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + config);
    variables.insert("QT_SCALE_FACTOR", QString::fromLatin1(scale));
    for (const auto& [name, value] : environment)
        variables.insert(name, QString::fromUtf8(value));
    process.setProcessEnvironment(variables);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QCoreApplication::applicationFilePath(),
                  {"--gtest_also_run_disabled_tests", "--gtest_filter=" + testName});
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
    }
    ScreenRun run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = QString::fromUtf8(process.readAll());
    return run;
}
