// The floor for any Qt tool: make an offscreen QApplication and exit.
#include <QApplication>

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    return 0;
}
