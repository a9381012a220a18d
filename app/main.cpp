#include "app/CommandLineSwitches.h"
#include "app/FrmMain.h"
#include "app/MainFormContext.h"
#include "platform/signals/TerminationSignals.h"
#include "skins/OrvexSkins.h"

#include <QApplication>
#include <QByteArray>
#include <QStringList>

#include <csignal>
#include <cstdlib>
#include <utility>

namespace {

bool isSet(const char* variable)
{
    const char* value = std::getenv(variable);
    return value && *value;
}

// The platforms Qt tries in turn for the window. The offscreen one stands last, so that a display
// that is set but cannot be reached counts as no display instead of aborting the start.
QByteArray windowPlatforms()
{
    QByteArray platforms = qgetenv("QT_QPA_PLATFORM");
    if (platforms.isEmpty()) {
        if (isSet("DISPLAY"))
            platforms = "xcb;";
        if (isSet("WAYLAND_DISPLAY"))
            platforms += "wayland;";
    } else {
        platforms += ';';
    }
    return platforms + "offscreen";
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
    CommandLineParameters commandLine = ParseCommandLine(arguments);
    qputenv("QT_QPA_PLATFORM", commandLine.holdsJob ? QByteArray("offscreen") : windowPlatforms());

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
