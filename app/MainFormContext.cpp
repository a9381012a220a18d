#include "app/MainFormContext.h"

#include "platform/console/ConsoleOutput.h"
#include "platform/prompts/UserPrompts.h"
#include "platform/serial/SerialPortSource.h"
#include "platform/sleeper/Sleeper.h"
#include "platform/sound/SoundPlayer.h"

MainFormContext DesktopContext(const QString& installFolder, CommandLineParameters commandLine)
{
    MainFormContext context;
    context.installFolder = installFolder;
    context.commandLine = std::move(commandLine);
    context.prompts = std::make_shared<DesktopUserPrompts>();
    context.sound = std::make_shared<DesktopSoundPlayer>();
    context.console = std::make_shared<StandardOutputConsole>();
    context.serialPorts = std::make_shared<SystemSerialPortSource>();
    context.sleeper = std::make_shared<EventLoopSleeper>();
    return context;
}
