#include "app/CommandLineSwitches.h"

#include <algorithm>

CommandLineSwitch SplitSwitch(const QString& argument)
{
    return {argument.size() >= 2 ? argument.at(1) : QChar(), argument.mid(3)};
}

bool StartsCommandLine(const QStringList& arguments)
{
    return !arguments.isEmpty() && !arguments.constFirst().isEmpty();
}

bool HoldsJob(const QStringList& arguments)
{
    const auto isFileSwitch = [](const QString& argument) {
        const QChar letter = SplitSwitch(argument).letter;
        return letter == QLatin1Char('e') || letter == QLatin1Char('v') || letter == QLatin1Char('f');
    };
    return StartsCommandLine(arguments) && std::any_of(arguments.begin(), arguments.end(), isFileSwitch);
}
