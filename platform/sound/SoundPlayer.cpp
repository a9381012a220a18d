#include "platform/sound/SoundPlayer.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <canberra.h>

namespace {

// The freedesktop sound-theme event that stands for each alias.
const char* eventIdFor(const QString& alias)
{
    if (alias == QLatin1String("SystemHand"))
        return "dialog-error";
    if (alias == QLatin1String("SystemExclamation"))
        return "complete";
    return "bell";
}

// A sound server's socket or a sound card: without either, the sound library only writes errors.
bool soundDeviceAvailable()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()
        && (QFileInfo::exists(runtime + QStringLiteral("/pulse/native")) || QFileInfo::exists(runtime + QStringLiteral("/pipewire-0"))))
        return true;
    return !QDir(QStringLiteral("/dev/snd")).entryList({QStringLiteral("pcmC*")}, QDir::System).isEmpty();
}

} // namespace

DesktopSoundPlayer::DesktopSoundPlayer()
{
    if (!soundDeviceAvailable() || ca_context_create(&context) != CA_SUCCESS)
        context = nullptr;
}

DesktopSoundPlayer::~DesktopSoundPlayer()
{
    if (context)
        ca_context_destroy(context);
}

void DesktopSoundPlayer::PlaySound(const QString& alias)
{
    if (context && ca_context_play(context, 0, CA_PROP_EVENT_ID, eventIdFor(alias), nullptr) == CA_SUCCESS)
        return;
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::beep();
}
