#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

// One QCoreApplication per test binary of the layers below the window. Whatever those layers keep
// in the state folder goes to one of the test process's own, never to the user's.
int main(int argc, char* argv[])
{
    std::signal(SIGPIPE, SIG_IGN);
    const QTemporaryDir stateFolder;
    if (!stateFolder.isValid())
        return 1;
    qputenv("XDG_STATE_HOME", QFile::encodeName(stateFolder.path()));
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
