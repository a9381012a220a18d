#pragma once

// What the window benchmarks share: a window context whose prompts, sounds and console stay silent,
// and a firmware image of a given size.

#include "app/MainFormContext.h"
#include "platform/console/ConsoleOutput.h"
#include "platform/prompts/UserPrompts.h"
#include "platform/serial/SerialPortSource.h"
#include "platform/sleeper/Sleeper.h"
#include "platform/sound/SoundPlayer.h"

#include <QByteArray>
#include <QDialog>
#include <QFile>
#include <QRandomGenerator>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace bench {

inline const char* const deviceSimulatorScript = QUILLMARK_SOURCE_DIR "/tests/sim/device_sim.py";

class SilentPrompts : public UserPrompts {
public:
    void ErrorBox(QWidget*, const QString& text) override { std::fprintf(stderr, "box: %s\n", qPrintable(text)); }
    std::optional<QString> OpenFile(QWidget*, const OpenFileRequest&) override { return std::nullopt; }
    int ExecDialog(QDialog&) override { return QDialog::Rejected; }
};

class SilentSound : public SoundPlayer {
public:
    void PlaySound(const QString&) override {}
};

class SilentConsole : public ConsoleOutput {
public:
    void Write(const QByteArray&) override {}
};

// A window of the installation in `installFolder` that waits with `sleeper`; error boxes go to stderr.
inline MainFormContext SilentContext(const QString& installFolder, std::shared_ptr<Sleeper> sleeper)
{
    return MainFormContext{installFolder,
                           {},
                           std::make_shared<SilentPrompts>(),
                           std::make_shared<SilentSound>(),
                           std::make_shared<SilentConsole>(),
                           std::make_shared<SystemSerialPortSource>(),
                           std::move(sleeper)};
}

// Writes the file whole; a benchmark that cannot write its set-up ends at once.
inline void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

// A C6600 image of firmware 2.152 with a random body.
inline QByteArray ImageOf(int mebibytes)
{
    QByteArray data(mebibytes * 1024 * 1024, '\0');
    QRandomGenerator generator(7);
    generator.fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / 4);
    const float version = 2.152f;
    std::memcpy(data.data() + 4, &version, 4);
    const qint32 modelId = 0x66000001;
    std::memcpy(data.data() + 24, &modelId, 4);
    return data;
}

} // namespace bench
