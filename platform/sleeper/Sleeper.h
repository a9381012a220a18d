#pragma once

// Waits between polls of a device. Tests install one that returns at once or shortens the wait.
class Sleeper {
public:
    virtual ~Sleeper() = default;
    virtual void Sleep(int milliseconds) = 0;
};

// Waits on the thread's own event loop: the window goes on painting and handling input (the
// handlers that may act during a run guard themselves) while the wait lasts as long as asked.
class EventLoopSleeper : public Sleeper {
public:
    void Sleep(int milliseconds) override;
};
