#include "app/CommandLineSwitches.h"

#include "network/UploadPlan.h"

#include <QDir>

namespace {

QString absoluteFile(const QString& value)
{
    return value.isEmpty() ? value : QDir::cleanPath(QDir::current().absoluteFilePath(value));
}

// A value that cannot be read stops the job; the error names the option and the value.
QString optionError(char letter, const QString& value, const QString& reason)
{
    return QStringLiteral("Option -") + QLatin1Char(letter) + QStringLiteral(": '") + value + QStringLiteral("' ")
        + reason;
}

SettingSwitch comPortSwitch(const QString& value)
{
    bool ok = false;
    const int number = value.toInt(&ok);
    if (!ok)
        return {SettingSwitch::Kind::ComPort, value, optionError('c', value, QStringLiteral("is not a valid integer value"))};
    return {SettingSwitch::Kind::ComPort, QString::number(number), QString()};
}

SettingSwitch ftpPortSwitch(const QString& value)
{
    bool ok = false;
    const int number = value.toInt(&ok);
    if (!ok || number < 1 || number > 65535)
        return {SettingSwitch::Kind::FtpPort, value,
                optionError('s', value, QStringLiteral("is not a valid port number (1 to 65535)"))};
    return {SettingSwitch::Kind::FtpPort, value, QString()};
}

// f: the job follows the file's extension.
JobSwitch::Kind fileJob(const QString& file)
{
    const QString extension = UpperExtension(file);
    if (extension == QLatin1String(".TBQ"))
        return JobSwitch::Kind::MapBuild;
    if (extension == QLatin1String(".CLOGIC"))
        return JobSwitch::Kind::LogicBuild;
    return JobSwitch::Kind::Upload;
}

class Parser {
public:
    explicit Parser(CommandLineParameters& parameters) : result(parameters) {}

    void read(const CommandLineSwitch& option)
    {
        const QString& value = option.value;
        switch (option.letter.unicode()) {
        case 'm':
            setting(SettingSwitch::Kind::Model, value);
            result.jobSwitches.push_back({JobSwitch::Kind::Model, value});
            break;
        case 'c': result.settings.push_back(comPortSwitch(value)); break;
        case 'i': setting(SettingSwitch::Kind::Address, value); break;
        case 'u': setting(SettingSwitch::Kind::User, value); break;
        case 's': result.settings.push_back(ftpPortSwitch(value)); break;
        case 'p': setting(SettingSwitch::Kind::Password, value); break;
        case 'n': setting(SettingSwitch::Kind::NoEraseWait, value); break;
        case 'o': setting(SettingSwitch::Kind::LogFile, absoluteFile(value)); break;
        case 'e': file(JobSwitch::Kind::EraseOnly, value); break;
        case 'v': file(JobSwitch::Kind::VerifyOnly, value); break;
        case 'f': file(JobSwitch::Kind::Upload, value); break;
        case 'd': toolSource(JobSwitch::Kind::MapSource, JobSwitch::Kind::MapBuild, value); break;
        case 'l': toolSource(JobSwitch::Kind::LogicSource, JobSwitch::Kind::LogicBuild, value); break;
        default: break;
        }
    }

    bool givesFile() const { return fileGiven; }

private:
    void setting(SettingSwitch::Kind kind, const QString& value) { result.settings.push_back({kind, value, QString()}); }

    // Of e, v and f only the first counts; f's job follows its file's extension.
    void file(JobSwitch::Kind kind, const QString& value)
    {
        if (fileGiven)
            return;
        fileGiven = true;
        const QString file = absoluteFile(value);
        if (kind == JobSwitch::Kind::Upload)
            kind = fileJob(file);
        uploadJob = kind == JobSwitch::Kind::Upload || kind == JobSwitch::Kind::EraseOnly;
        result.jobSwitches.push_back({kind, file});
    }

    // A tool's own switch goes along with an upload only.
    void toolSource(JobSwitch::Kind kind, JobSwitch::Kind buildKind, const QString& value)
    {
        if (!uploadJob)
            return;
        const QString file = absoluteFile(value);
        result.jobSwitches.push_back({kind, file, fileJob(file) == buildKind});
    }

    CommandLineParameters& result;
    bool fileGiven = false;
    bool uploadJob = true;
};

} // namespace

CommandLineSwitch SplitSwitch(const QString& argument)
{
    return {argument.size() >= 2 ? argument.at(1) : QChar(), argument.mid(3)};
}

CommandLineParameters ParseCommandLine(const QStringList& arguments)
{
    CommandLineParameters parameters;
    // The driver starts when the first argument is not empty.
    parameters.startsDriver = !arguments.isEmpty() && !arguments.constFirst().isEmpty();
    Parser parser(parameters);
    for (const QString& argument : arguments)
        parser.read(SplitSwitch(argument));
    parameters.holdsJob = parameters.startsDriver && parser.givesFile();
    return parameters;
}

