#pragma once

#include "app/FrmMain.h"
#include "support/QtPrinters.h"
#include "support/Recorders.h"
#include "support/window/DesktopRecorders.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

// A temporary installation folder with the files a test puts there, and the recording
// services that a main window built on it uses.
class TestInstallation {
public:
    TestInstallation();

    QString folder() const { return dir.path(); }
    QString path(const QString& name) const { return dir.filePath(name); }
    void writeFile(const QString& name, const QByteArray& content) const;
    QByteArray readFile(const QString& name) const;
    // Copies the built instruction documents into "Documents".
    void installDocuments() const;

    MainFormContext context(const QStringList& arguments = {}) const;

    std::shared_ptr<RecordingPrompts> prompts = std::make_shared<RecordingPrompts>();
    std::shared_ptr<RecordingSound> sound = std::make_shared<RecordingSound>();
    std::shared_ptr<RecordingConsole> console = std::make_shared<RecordingConsole>();
    std::shared_ptr<FixedSerialPorts> serialPorts = std::make_shared<FixedSerialPorts>();
    std::shared_ptr<CountingSleeper> sleeper = std::make_shared<CountingSleeper>();

private:
    QTemporaryDir dir;
};

// Builds a main window on the installation and runs its start-up, as the program does.
template <typename Form = TMainForm>
std::unique_ptr<Form> StartForm(const TestInstallation& installation, const QStringList& arguments = {})
{
    auto form = std::make_unique<Form>(installation.context(arguments));
    form->FormCreate();
    return form;
}
