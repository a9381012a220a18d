#pragma once

#include <QObject>

#include <csignal>

class QSocketNotifier;

// SIGINT, SIGTERM and SIGHUP as a request to end. The first of them is handed to the event loop:
// the handler only writes the signal's number to a pipe, which a socket notifier reads, and
// Requested follows there. A second one ends the process at once with the exit code 128 + its
// number. One object per process; it puts the previous handlers back when it goes.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // Whether the handlers are in place (a pipe could be made).
    bool Installed() const { return notifier != nullptr; }

signals:
    void Requested(int signalNumber);

private:
    void readPipe();

    QSocketNotifier* notifier = nullptr;
    struct sigaction previous[3] {};
    bool requested = false;
};
