#include <QApplication>

#include <gtest/gtest.h>

#include <csignal>

// One QApplication per test binary, on the offscreen platform unless the caller chose another.
int main(int argc, char* argv[])
{
    std::signal(SIGPIPE, SIG_IGN);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
