#include "platform/sleeper/Sleeper.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>

void EventLoopSleeper::Sleep(int milliseconds)
{
    if (milliseconds <= 0)
        return;
    const QDeadlineTimer deadline(milliseconds, Qt::PreciseTimer);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&loop] { loop.exit(0); });
    // A handler that runs inside the wait may run a loop of its own (a dialog) or end this one
    // early (the application quitting); the wait goes on until its deadline all the same.
    while (!deadline.hasExpired()) {
        timer.start(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
        // While the application is ending no event loop may run: the wait then sleeps in the event
        // dispatcher until the timer or another event wakes it.
        if (loop.exec() != 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}
