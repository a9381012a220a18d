#include "app/CommandLineSwitches.h"
#include "app/FrmMain.h"
#include "app/MainFormContext.h"
#include "platform/signals/TerminationSignals.h"
#include "skins/OrvexSkins.h"

#include <QApplication>
#include <QStringList>

#include <csignal>
#include <cstdlib>
#include <utility>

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
    // A job never shows the window, so it needs no display (and must not fail on one that is set
    // but unreachable). Any other start without a display ends instead of opening the window.
    const bool headlessStart = !hasDisplay() && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
    CommandLineParameters commandLine = ParseCommandLine(arguments);
    if (commandLine.holdsJob || headlessStart)
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication application(argc, argv);
    RegisterSkinPainters();

    int exitCode = 0;
    {
        MainFormContext context = DesktopContext(QCoreApplication::applicationDirPath(), std::move(commandLine));
        context.windowless = QGuiApplication::platformName() == QLatin1String("offscreen");
        TMainForm mainForm(std::move(context));
        TerminationSignals termination;
        QObject::connect(&termination, &TerminationSignals::Requested, &mainForm,
                         [&mainForm](int) { mainForm.TerminationRequested(); });
        mainForm.FormCreate();
        if (const auto jobExit = mainForm.JobExitCode()) {
            exitCode = *jobExit;
        } else if (mainForm.TerminationPending()) {
            mainForm.close();  // asked to end during the start: settings saved, the window never shown
        } else {
            mainForm.CreateDialogs();
            mainForm.show();
            application.exec();
        }
    }
    UnregisterSkinPainters();
    return exitCode;
}
