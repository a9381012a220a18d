#pragma once

#include <QString>

// Plays a system event sound by its alias ("SystemExclamation", "SystemHand") without waiting.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    virtual void PlaySound(const QString& alias) = 0;
};

// Plays the desktop's event sounds; beeps where no sound theme answers; silent without a
// sound device. Never blocks.
class DesktopSoundPlayer : public SoundPlayer {
public:
    DesktopSoundPlayer();
    ~DesktopSoundPlayer() override;
    DesktopSoundPlayer(const DesktopSoundPlayer&) = delete;
    DesktopSoundPlayer& operator=(const DesktopSoundPlayer&) = delete;

    void PlaySound(const QString& alias) override;

private:
    struct ca_context* context = nullptr;
};
