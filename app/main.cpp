#include "FrmMain.h"
#include "MainFormContext.h"
#include "skins/OrvexSkins.h"

#include <QApplication>
#include <QStringList>

#include <csignal>
#include <cstdlib>

namespace {

bool hasDisplay()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

} // namespace

int main(int argc, char* argv[])
{
    // A console reader that went away must not end a job half-way.
    std::signal(SIGPIPE, SIG_IGN);

    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    // A command-line job runs on machines without a display.
    if (!arguments.isEmpty() && !hasDisplay() && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication application(argc, argv);
    RegisterSkinPainters();

    int exitCode = 0;
    {
        TMainForm mainForm(DesktopContext(QCoreApplication::applicationDirPath(), arguments));
        mainForm.FormCreate();
        if (const auto jobExit = mainForm.JobExitCode()) {
            exitCode = *jobExit;
        } else {
            mainForm.CreateDialogs();
            mainForm.show();
            application.exec();
        }
    }
    UnregisterSkinPainters();
    return exitCode;
}
