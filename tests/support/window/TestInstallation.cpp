#include "support/window/TestInstallation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

TestInstallation::TestInstallation()
{
    EXPECT_TRUE(dir.isValid());
}

void TestInstallation::writeFile(const QString& name, const QByteArray& content) const
{
    const QString filePath = path(name);
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    QFile file(filePath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << filePath.toStdString();
    file.write(content);
}

QByteArray TestInstallation::readFile(const QString& name) const
{
    QFile file(path(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void TestInstallation::installDocuments() const
{
    const QDir source(QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Documents"));
    QDir().mkpath(path(QStringLiteral("Documents")));
    for (const QString& name : source.entryList({QStringLiteral("*.rtf")}, QDir::Files))
        QFile::copy(source.filePath(name), path(QStringLiteral("Documents/") + name));
}

MainFormContext TestInstallation::context(const QStringList& arguments) const
{
    MainFormContext context;
    context.installFolder = folder();
    context.commandLine = ParseCommandLine(arguments);
    context.prompts = prompts;
    context.sound = sound;
    context.console = console;
    context.serialPorts = serialPorts;
    context.sleeper = sleeper;
    return context;
}
