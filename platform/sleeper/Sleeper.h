#pragma once

// Waits between polls of a device. Tests install one that returns at once or shortens the wait.
class Sleeper {
public:
    virtual ~Sleeper() = default;
    virtual void Sleep(int milliseconds) = 0;
};

class ThreadSleeper : public Sleeper {
public:
    void Sleep(int milliseconds) override;
};
