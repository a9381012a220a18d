#include "platform/sleeper/Sleeper.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Timers due at the given times inside a wait; each notes when it was handled.
struct DueEvents {
    explicit DueEvents(const std::vector<int>& dueMs) : handledAtMs(dueMs.size(), -1)
    {
        clock.start();
        for (size_t i = 0; i < dueMs.size(); ++i)
            QTimer::singleShot(dueMs[i], Qt::PreciseTimer, [this, i] { handledAtMs[i] = clock.elapsed(); });
    }
    QElapsedTimer clock;
    std::vector<qint64> handledAtMs;
};

TEST(EventLoopSleeper, HandlesTheWindowsEventsWhileItWaitsAndWaitsAsLongAsAsked)
{
    const std::vector<int> dueMs{0, 100, 400};
    DueEvents events(dueMs);
    EventLoopSleeper().Sleep(500);
    const qint64 waitedMs = events.clock.elapsed();

    EXPECT_GE(waitedMs, 500);
    for (size_t i = 0; i < dueMs.size(); ++i) {
        EXPECT_GE(events.handledAtMs[i], dueMs[i]) << "event due at " << dueMs[i] << " ms was not handled inside the wait";
        EXPECT_LT(events.handledAtMs[i], waitedMs) << "event due at " << dueMs[i] << " ms";
    }
}

// Once the application is told to end, no event loop runs; the wait keeps its length and still
// hands the events their turns.
TEST(EventLoopSleeper, KeepsItsLengthWhenTheApplicationEndsDuringIt)
{
    QTimer::singleShot(50, [] { QCoreApplication::exit(0); });
    DueEvents events({150});
    EventLoopSleeper().Sleep(300);
    const qint64 waitedMs = events.clock.elapsed();

    EXPECT_GE(waitedMs, 300);
    EXPECT_GE(events.handledAtMs[0], 150);
    EXPECT_LT(events.handledAtMs[0], waitedMs);

    // The application's own loop starts afresh, as it would after the end was called off.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

} // namespace
