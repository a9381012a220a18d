#include "app/CommandLineSwitches.h"
#include "support/QtPrinters.h"

#include <QDir>

#include <gtest/gtest.h>

#include <ostream>

void PrintTo(const SettingSwitch& option, std::ostream* os)
{
    *os << "setting " << static_cast<int>(option.kind) << " \"" << option.value.toStdString() << "\"";
    if (!option.error.isEmpty())
        *os << " error \"" << option.error.toStdString() << "\"";
}

void PrintTo(const JobSwitch& option, std::ostream* os)
{
    *os << "job switch " << static_cast<int>(option.kind) << " \"" << option.value.toStdString() << "\""
        << (option.toolExtension ? " (tool's extension)" : "");
}

namespace {

using Setting = SettingSwitch::Kind;
using JobKind = JobSwitch::Kind;

// A file named on the command line, as the parse makes it absolute against the current folder.
QString absolute(const QString& file)
{
    return QDir::cleanPath(QDir::current().absoluteFilePath(file));
}

struct Case {
    const char* name;
    QStringList arguments;
    std::vector<SettingSwitch> settings;
    std::vector<JobSwitch> jobSwitches;
    bool holdsJob;
};

void expectParsed(const Case& c)
{
    SCOPED_TRACE(c.name);
    const CommandLineParameters parameters = ParseCommandLine(c.arguments);
    EXPECT_TRUE(parameters.startsDriver);
    EXPECT_EQ(parameters.settings, c.settings);
    EXPECT_EQ(parameters.jobSwitches, c.jobSwitches);
    EXPECT_EQ(parameters.holdsJob, c.holdsJob);
}

TEST(CommandLineSwitchesTest, EachSwitchReadsItsValue)
{
    const Case cases[] = {
        {"model", {"-m:C6600"}, {{Setting::Model, "C6600"}}, {{JobKind::Model, "C6600"}}, false},
        {"COM port", {"-c:4"}, {{Setting::ComPort, "4"}}, {}, false},
        {"address", {"-i:10.0.0.5"}, {{Setting::Address, "10.0.0.5"}}, {}, false},
        {"user", {"-u:tech"}, {{Setting::User, "tech"}}, {}, false},
        {"FTP port", {"-s:2121"}, {{Setting::FtpPort, "2121"}}, {}, false},
        {"password", {"-p:pw_9"}, {{Setting::Password, "pw_9"}}, {}, false},
        {"no erase wait", {"-n"}, {{Setting::NoEraseWait, ""}}, {}, false},
        {"log file", {"-o:run.log"}, {{Setting::LogFile, absolute("run.log")}}, {}, false},
        {"erase only", {"-e:fw.bin"}, {}, {{JobKind::EraseOnly, absolute("fw.bin")}}, true},
        {"verify only", {"-v:fw.bin"}, {}, {{JobKind::VerifyOnly, absolute("fw.bin")}}, true},
        {"firmware file", {"-f:fw.bin"}, {}, {{JobKind::Upload, absolute("fw.bin")}}, true},
        {"protocol-map database", {"-f:map.tbq"}, {}, {{JobKind::MapBuild, absolute("map.tbq")}}, true},
        {"logic source", {"-f:prog.CLogic"}, {}, {{JobKind::LogicBuild, absolute("prog.CLogic")}}, true},
        {"database beside an upload", {"-d:map.TBQ"}, {}, {{JobKind::MapSource, absolute("map.TBQ"), true}}, false},
        {"logic source beside an upload", {"-l:prog.clogic"}, {}, {{JobKind::LogicSource, absolute("prog.clogic"), true}},
         false},
        {"sources of the wrong kind", {"-d:map.txt", "-l:prog.tbq"}, {},
         {{JobKind::MapSource, absolute("map.txt"), false}, {JobKind::LogicSource, absolute("prog.tbq"), false}}, false},
    };
    for (const Case& c : cases)
        expectParsed(c);
}

TEST(CommandLineSwitchesTest, OnlyTheLetterAndTheValueAreRead)
{
    const Case cases[] = {
        {"characters 1 and 3 are not examined", {"/m=6700", "xu tech"},
         {{Setting::Model, "6700"}, {Setting::User, "tech"}}, {{JobKind::Model, "6700"}}, false},
        {"upper-case letters are no switches", {"-M:6700", "-F:fw.bin", "-N"}, {}, {}, false},
        {"unknown letters and short arguments are left out", {"-x:1", "/x", "-", "", "-q"}, {}, {}, false},
        {"a switch of two characters has an empty value", {"-m", "-f"}, {{Setting::Model, ""}},
         {{JobKind::Model, ""}, {JobKind::Upload, ""}}, true},
        {"blanks stay in the value", {"-u:field tech", "-p: pw ", "-i:"},
         {{Setting::User, "field tech"}, {Setting::Password, " pw "}, {Setting::Address, ""}}, {}, false},
        {"a file's blanks and folders", {"-f:fw/../my fw.bin"}, {}, {{JobKind::Upload, absolute("my fw.bin")}}, true},
        {"an absolute file stays", {"-e:/opt/fw/a.bin"}, {}, {{JobKind::EraseOnly, "/opt/fw/a.bin"}}, true},
        {"the model is not a file", {"-m:Qk Display"}, {{Setting::Model, "Qk Display"}},
         {{JobKind::Model, "Qk Display"}}, false},
    };
    for (const Case& c : cases)
        expectParsed(c);
}

// A COM port that is no whole number and an FTP port outside 1 to 65535 carry an error that names
// the option and its value; valid values read as before.
TEST(CommandLineSwitchesTest, AValueThatCannotBeReadCarriesItsError)
{
    const QString noInteger = QStringLiteral("' is not a valid integer value");
    const QString noPort = QStringLiteral("' is not a valid port number (1 to 65535)");
    const Case cases[] = {
        {"COM port: letters", {"-c:abc"}, {{Setting::ComPort, "abc", "Option -c: 'abc" + noInteger}}, {}, false},
        {"COM port: empty", {"-c"}, {{Setting::ComPort, "", "Option -c: '" + noInteger}}, {}, false},
        {"COM port: a fraction", {"-c:2.5"}, {{Setting::ComPort, "2.5", "Option -c: '2.5" + noInteger}}, {}, false},
        {"COM port: leading zeros", {"-c:007"}, {{Setting::ComPort, "7"}}, {}, false},
        {"FTP port: letters", {"-s:abc"}, {{Setting::FtpPort, "abc", "Option -s: 'abc" + noPort}}, {}, false},
        {"FTP port: empty", {"-s:"}, {{Setting::FtpPort, "", "Option -s: '" + noPort}}, {}, false},
        {"FTP port: zero", {"-s:0"}, {{Setting::FtpPort, "0", "Option -s: '0" + noPort}}, {}, false},
        {"FTP port: above the range", {"-s:65536"}, {{Setting::FtpPort, "65536", "Option -s: '65536" + noPort}}, {},
         false},
        {"FTP port: negative", {"-s:-21"}, {{Setting::FtpPort, "-21", "Option -s: '-21" + noPort}}, {}, false},
        {"FTP port: a fraction", {"-s:21.5"}, {{Setting::FtpPort, "21.5", "Option -s: '21.5" + noPort}}, {}, false},
        {"FTP port: the lowest", {"-s:1"}, {{Setting::FtpPort, "1"}}, {}, false},
        {"FTP port: the highest", {"-s:65535"}, {{Setting::FtpPort, "65535"}}, {}, false},
        // An address is no error here: one that is not whole stops the job at its address check.
        {"address not whole", {"-i:300.1.1.1"}, {{Setting::Address, "300.1.1.1"}}, {}, false},
        // The error stands in the switch's place: the switches around it are read as usual.
        {"in its place", {"-u:a", "-c:x1", "-o:run.log"},
         {{Setting::User, "a"}, {Setting::ComPort, "x1", "Option -c: 'x1" + noInteger},
          {Setting::LogFile, absolute("run.log")}},
         {}, false},
    };
    for (const Case& c : cases)
        expectParsed(c);
}

TEST(CommandLineSwitchesTest, RepeatedSwitchesAsTheyActInArgumentOrder)
{
    const Case cases[] = {
        {"every model and address acts in its place", {"-i:10.0.0.1", "-m:6700", "-i:10.0.0.2", "-m:C6800"},
         {{Setting::Address, "10.0.0.1"}, {Setting::Model, "6700"}, {Setting::Address, "10.0.0.2"},
          {Setting::Model, "C6800"}},
         {{JobKind::Model, "6700"}, {JobKind::Model, "C6800"}}, false},
        {"every log file switch", {"-o:a.log", "-o:b.log"},
         {{Setting::LogFile, absolute("a.log")}, {Setting::LogFile, absolute("b.log")}}, {}, false},
        {"the first file switch counts", {"-v:a.bin", "-f:b.bin", "-e:c.bin"}, {},
         {{JobKind::VerifyOnly, absolute("a.bin")}}, true},
        {"a later erase is not erase-only", {"-f:b.bin", "-e:b.bin"}, {}, {{JobKind::Upload, absolute("b.bin")}}, true},
        {"models around the file switch", {"-m:6600", "-f:b.bin", "-m:6700"},
         {{Setting::Model, "6600"}, {Setting::Model, "6700"}},
         {{JobKind::Model, "6600"}, {JobKind::Upload, absolute("b.bin")}, {JobKind::Model, "6700"}}, true},
    };
    for (const Case& c : cases)
        expectParsed(c);
}

TEST(CommandLineSwitchesTest, ToolSourcesGoAlongWithAnUploadOnly)
{
    const Case cases[] = {
        {"before the file switch", {"-d:map.tbq", "-v:fw.bin"}, {},
         {{JobKind::MapSource, absolute("map.tbq"), true}, {JobKind::VerifyOnly, absolute("fw.bin")}}, true},
        {"after a firmware upload", {"-f:fw.bin", "-l:prog.clogic"}, {},
         {{JobKind::Upload, absolute("fw.bin")}, {JobKind::LogicSource, absolute("prog.clogic"), true}}, true},
        {"after an erase", {"-e:fw.bin", "-d:map.tbq"}, {},
         {{JobKind::EraseOnly, absolute("fw.bin")}, {JobKind::MapSource, absolute("map.tbq"), true}}, true},
        {"not after a verification", {"-v:fw.bin", "-d:map.tbq"}, {}, {{JobKind::VerifyOnly, absolute("fw.bin")}}, true},
        {"not after a build", {"-f:map.tbq", "-l:prog.clogic", "-d:other.tbq"}, {},
         {{JobKind::MapBuild, absolute("map.tbq")}}, true},
    };
    for (const Case& c : cases)
        expectParsed(c);
}

TEST(CommandLineSwitchesTest, TheDriverStartsWhenTheFirstArgumentIsNotEmpty)
{
    struct StartCase {
        QStringList arguments;
        bool startsDriver;
        bool holdsJob;
    };
    const StartCase cases[] = {
        {{}, false, false},
        {{"", "-f:fw.bin"}, false, false},
        {{"-m:6600", "-n"}, true, false},
        {{"-F:fw.bin"}, true, false},
        {{"-n", "-e:fw.bin"}, true, true},
        {{"fw.bin"}, true, false},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const CommandLineParameters parameters = ParseCommandLine(c.arguments);
        EXPECT_EQ(parameters.startsDriver, c.startsDriver);
        EXPECT_EQ(parameters.holdsJob, c.holdsJob);
    }
}

} // namespace
