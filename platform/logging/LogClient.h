#pragma once

#include <QString>

// The run log kept beside the results window: either the system log (followed live with
// `journalctl -f`) or one text file per date.
class LogClient {
public:
    enum class Destination { Off, LiveViewer, File };

    // Logs to the system log under the program's name.
    void EnableLiveViewer();
    // Logs to text files named after `filePath` with the date inserted before the extension
    // ("Logs/Quillmark.csl" writes "Logs/Quillmark_2026-12-14.csl"); the folder is made on need.
    void EnableFile(const QString& filePath);
    void Disable();

    bool Enabled() const { return destination != Destination::Off; }
    Destination destinationKind() const { return destination; }
    const QString& baseFilePath() const { return filePath; }
    // The file that a message sent now lands in (File destination only).
    QString currentFilePath() const;

    void Send(const QString& message);
    void AddSeparator();
    void AddResetSeparator();

private:
    void write(const QString& line);

    Destination destination = Destination::Off;
    QString filePath;
};
