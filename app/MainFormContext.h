#pragma once

#include "app/CommandLineSwitches.h"

#include <QString>

#include <memory>

class ConsoleOutput;
class SerialPortSource;
class Sleeper;
class SoundPlayer;
class UserPrompts;

// What the main window is built with: where its installation lives, what the program's arguments
// ask for and the services that stand between it and the desktop. Tests pass their own.
struct MainFormContext {
    QString installFolder;
    CommandLineParameters commandLine;
    std::shared_ptr<UserPrompts> prompts;
    std::shared_ptr<SoundPlayer> sound;
    std::shared_ptr<ConsoleOutput> console;
    std::shared_ptr<SerialPortSource> serialPorts;
    std::shared_ptr<Sleeper> sleeper;
    bool windowless = false;  // no display shows the window: a start without a job ends instead of opening it
};

// The services of a real desktop session for an installation in `installFolder`.
MainFormContext DesktopContext(const QString& installFolder, CommandLineParameters commandLine);
