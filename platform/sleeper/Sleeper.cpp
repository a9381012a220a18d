#include "platform/sleeper/Sleeper.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace {

// While the application is ending no event loop may run; the wait then goes on in slices of this
// length, with the pending events handled between them.
constexpr qint64 endingSliceMs = 10;

} // namespace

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
        if (loop.exec() != 0) {
            QCoreApplication::processEvents();
            QThread::msleep(static_cast<unsigned long>(std::clamp<qint64>(deadline.remainingTime(), 0, endingSliceMs)));
        }
    }
}
