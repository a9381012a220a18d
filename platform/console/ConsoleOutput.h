#pragma once

#include <QByteArray>

// The console that started the program: its standard output.
class ConsoleOutput {
public:
    virtual ~ConsoleOutput() = default;
    // Writes the bytes unchanged; failures (no console, a closed pipe) are ignored.
    virtual void Write(const QByteArray& bytes) = 0;
};

// Writes straight to file descriptor 1, unbuffered, so a calling script sees each line at once.
class StandardOutputConsole : public ConsoleOutput {
public:
    void Write(const QByteArray& bytes) override;
};
