#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

#include <vector>

// How the program's arguments read as switches. They are read once, into a CommandLineParameters
// value; the start-up asks it whether a job will run, the command-line driver applies it to the
// window.
struct CommandLineSwitch {
    QChar letter;
    QString value;
};

// Characters 1 and 3 are not examined: "-m:6600" is the letter m with the value 6600.
CommandLineSwitch SplitSwitch(const QString& argument);

// A switch that sets up the window before the job is chosen (m, c, i, u, s, p, n and o).
struct SettingSwitch {
    enum class Kind { Model, ComPort, Address, User, FtpPort, Password, NoEraseWait, LogFile };
    Kind kind;
    // The model as written, the COM port as decimal text, the log file made absolute.
    QString value;
    // Why the switch cannot act ("Option -c: 'abc' is not a valid integer value"): a COM port that is
    // no whole number, an FTP port outside 1 to 65535. Reported when it is met; it stops the job.
    QString error{};

    bool operator==(const SettingSwitch&) const = default;
};

// A switch that chooses the job and its files (m again, the first of e, v and f, then d and l).
struct JobSwitch {
    enum class Kind {
        Model,
        EraseOnly,    // e: the file, the image erased and nothing uploaded
        VerifyOnly,   // v: the file's device verified
        Upload,       // f with a firmware file
        MapBuild,     // f with a protocol-map database (".TBQ"): built, then uploaded
        LogicBuild,   // f with a logic source (".CLOGIC"): built, then uploaded
        MapSource,    // d: a database to rebuild and upload with the firmware
        LogicSource,  // l: a logic source to rebuild and upload with the firmware
    };
    Kind kind;
    // The model as written, or a file made absolute against the current folder.
    QString value;
    // For MapSource and LogicSource: the file has its tool's extension.
    bool toolExtension = false;

    bool operator==(const JobSwitch&) const = default;
};

// What the arguments ask for, each list in argument order: the order is that of the effects (an
// address is saved under the model current when it is met; a log file captures from its switch on).
struct CommandLineParameters {
    // The first argument is not empty: the command-line driver runs.
    bool startsDriver = false;
    // A file switch (e, v or f) is among the arguments: a job runs and the process ends.
    bool holdsJob = false;
    std::vector<SettingSwitch> settings;
    // Only the first of e, v and f; a d or l only while the job is still an upload.
    std::vector<JobSwitch> jobSwitches;
};

// Reads the arguments once. An argument whose second character is no switch letter (compared
// case-sensitively) is left out; one shorter than four characters has an empty value. Files are
// made absolute against the current folder, so that the file a job uses and the one remembered for
// the model are the same wherever it is read.
CommandLineParameters ParseCommandLine(const QStringList& arguments);
