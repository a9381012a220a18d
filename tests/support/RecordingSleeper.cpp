#include "support/RecordingSleeper.h"

#include <QThread>

#include <algorithm>

void RecordingSleeper::Sleep(int milliseconds)
{
    totalMilliseconds += milliseconds;
    requested.push_back(milliseconds);
    QThread::msleep(static_cast<unsigned long>(std::min(milliseconds, realMilliseconds)));
    if (deviceRestartCheck)
        deviceRestartCheck();
    if (afterSleep)
        afterSleep(static_cast<int>(requested.size()));
}
