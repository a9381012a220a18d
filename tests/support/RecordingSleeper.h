#pragma once

#include "platform/sleeper/Sleeper.h"

#include <functional>
#include <vector>

// Keeps the total asked for and sleeps a short real time of it, so that a simulated device moves on;
// then runs the hooks.
class RecordingSleeper : public Sleeper {
public:
    void Sleep(int milliseconds) override;
    long long totalMilliseconds = 0;
    int realMilliseconds = 0;  // the most a sleep lasts
    std::vector<int> requested;  // every length asked for, in order
    std::function<void()> deviceRestartCheck;  // a fixture's, whatever the test sets below
    std::function<void(int)> afterSleep;       // given the count of sleeps so far
};
