#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

// One QApplication per test binary, on the offscreen platform unless the caller chose another.
// The work folders of the windows that tests build go to a state folder of the test process's own,
// never to the user's.
int main(int argc, char* argv[])
{
    std::signal(SIGPIPE, SIG_IGN);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const QTemporaryDir stateFolder;
    if (!stateFolder.isValid())
        return 1;
    qputenv("XDG_STATE_HOME", QFile::encodeName(stateFolder.path()));
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
