/*
 * Checks the rules that remote names must pass before they go into an FTP command, and how
 * RemoteFolder follows folder changes. IsValidRemoteFileName accepts one plain name, and
 * IsValidRemoteFolderPath also allows separators and dots. Both refuse empty text, line breaks and
 * NUL. IsValidIPv4Address wants exactly four dotted decimal parts and nothing around them.
 * RemoteFolder values chain through Resolved, and each one gives its text, a URL path and an
 * absolute path under a given login folder.
 */
#include "platform/ftp/FtpRemotePath.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

TEST(FtpRemoteNames, OnlyPlainNamesReachACommand)
{
    const struct {
        QString name;
        bool valid;
    } cases[] = {
        {QStringLiteral("BootImage.bin"), true},
        {QStringLiteral("C6600_Config_Upload.crf"), true},
        {QStringLiteral("Custom Image v2.bin"), true},
        {QStringLiteral("...bin"), true},
        {QStringLiteral("a\\b"), true},  // not a separator on the device
        {QString(), false},
        {QStringLiteral("."), false},
        {QStringLiteral(".."), false},
        {QStringLiteral("bin/SysInfo.txt"), false},
        {QStringLiteral("/SysInfo.txt"), false},
        {QStringLiteral("x\r\nDELE SysInfo.txt"), false},
        {QStringLiteral("x\nDELE y"), false},
        {QStringLiteral("x\rDELE y"), false},
        {QStringLiteral("x") + QChar(0) + QStringLiteral("y"), false},
    };
    // The name is streamed into the failure message so a failing case can be told apart inside the
    // loop.
    for (const auto& c : cases)
        EXPECT_EQ(IsValidRemoteFileName(c.name), c.valid) << c.name.toStdString();
}

TEST(FtpRemoteNames, FolderPathsMayHoldSeparatorsButNoLineBreaks)
{
    EXPECT_TRUE(IsValidRemoteFolderPath(QStringLiteral("bin")));
    // Upward and rooted folder paths pass; the refused ones below are empty text, a line break or
    // a NUL.
    EXPECT_TRUE(IsValidRemoteFolderPath(QStringLiteral("../")));
    EXPECT_TRUE(IsValidRemoteFolderPath(QStringLiteral("/bin")));
    EXPECT_FALSE(IsValidRemoteFolderPath(QString()));
    EXPECT_FALSE(IsValidRemoteFolderPath(QStringLiteral("bin\r\nRMD config")));
    EXPECT_FALSE(IsValidRemoteFolderPath(QStringLiteral("bin\n")));
    EXPECT_FALSE(IsValidRemoteFolderPath(QStringLiteral("bin") + QChar(0)));
}

TEST(FtpRemoteNames, HostMustBeADottedIPv4Address)
{
    using namespace std::string_view_literals;
    const struct {
        std::string_view text;
        bool valid;
    } cases[] = {
        {"127.0.0.1", true},   {"192.168.1.100", true}, {"0.0.0.0", true},     {"", false},
        {"192.168.1", false},  {"127.1", false},        {"256.1.1.1", false},  {"1.2.3.4 ", false},
        {" 1.2.3.4", false},   {"localhost", false},    {"::1", false},        {"1.2.3.4/24", false},
        {"1.2.3.4\r\n", false}, {"0x7f.0.0.1", false},
        // An address from a settings file may hold a NUL: the text before it must not count alone.
        {"127.0.0.1\0"sv, false}, {"127.0.0.1\0.5"sv, false}, {"10.0.0.1\0garbage"sv, false},
    };
    for (const auto& c : cases) {
        // The length is passed explicitly because three cases hold an embedded NUL. Building from
        // the pointer alone would stop at that NUL, and those cases would then test a plain valid
        // address.
        const QString text = QString::fromLatin1(c.text.data(), qsizetype(c.text.size()));
        EXPECT_EQ(IsValidIPv4Address(text), c.valid) << text.toStdString();
    }
}

TEST(FtpRemoteFolder, ResolvesFolderChangesLikeTheServer)
{
    const struct {
        const char* from;  // a path resolved from the login folder
        const char* change;
        const char* text;
        const char* url;
        const char* absoluteFile;  // AbsolutePathOf("F.bin", "/home/dev")
    } cases[] = {
        {"", "bin", "bin", "bin/", "/home/dev/bin/F.bin"},
        {"bin", "../", "", "", "/home/dev/F.bin"},
        {"bin", "../config", "config", "config/", "/home/dev/config/F.bin"},
        {"bin", "./", "bin", "bin/", "/home/dev/bin/F.bin"},
        {"", "/bin", "/bin", "%2Fbin/", "/bin/F.bin"},
        {"/bin", "..", "/", "%2F", "/F.bin"},
        {"/", "..", "/", "%2F", "/F.bin"},
        {"", "../up", "../up", "%2E%2E/up/", "/home/dev/../up/F.bin"},
        {"bin", "a b/c#d", "bin/a b/c#d", "bin/a%20b/c%23d/", "/home/dev/bin/a b/c#d/F.bin"},
        {"config", "//bin//", "/bin", "%2Fbin/", "/bin/F.bin"},
    };
    // Traced example: from "bin", the change "../config" drops "bin" for "..", giving "config",
    // URL "config/" and "/home/dev/config/F.bin". A rooted path escapes its leading slash, so
    // "/bin" becomes "%2Fbin/". ".." at "/" stays "/". A relative "../up" is kept with its dots
    // escaped as "%2E%2E". Spaces and "#" are percent-encoded, and "//bin//" collapses to "/bin".
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " + " + c.change);
        const RemoteFolder folder = RemoteFolder().Resolved(QString::fromLatin1(c.from)).Resolved(
            QString::fromLatin1(c.change));
        EXPECT_EQ(folder.Text(), QString::fromLatin1(c.text));
        EXPECT_EQ(folder.UrlPath(), QByteArray(c.url));
        // The login folder is given here with a trailing slash, yet every expected path holds a
        // single slash at the join.
        EXPECT_EQ(folder.AbsolutePathOf(QStringLiteral("F.bin"), QStringLiteral("/home/dev/")),
                  QString::fromLatin1(c.absoluteFile));
    }
    // An empty folder under the root login folder gives "/F.bin", not "//F.bin".
    EXPECT_EQ(RemoteFolder().AbsolutePathOf(QStringLiteral("F.bin"), QStringLiteral("/")), QStringLiteral("/F.bin"));
}

} // namespace
