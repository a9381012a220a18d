#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// A remote file name that may go into an FTP command: not empty, not "." or "..", and free of
// CR, LF, NUL and "/" (each of which would change what the command does or where it acts).
bool IsValidRemoteFileName(const QString& name);

// A remote folder path for a change of folder: not empty and free of CR, LF and NUL; "/"
// separates its parts.
bool IsValidRemoteFolderPath(const QString& path);

// True when the whole text is an IPv4 address in dotted-quad form ("192.168.1.100").
bool IsValidIPv4Address(const QString& text);

// The current remote folder of an FTP session, kept on the client side: relative to the login
// folder, or absolute. "." parts are dropped and ".." removes the part before it.
class RemoteFolder {
public:
    RemoteFolder() = default;  // the login folder

    // The folder that `path` names when taken from this one; "/..." is absolute.
    RemoteFolder Resolved(const QString& path) const;

    bool IsAbsolute() const { return absolute; }
    // "" for the login folder, "bin", "/bin", "/" ...
    QString Text() const;
    // The path part of an ftp:// URL that makes libcurl enter this folder, ending in "/" (empty for
    // the login folder); parts are percent-encoded.
    QByteArray UrlPath() const;
    // The absolute path of `name` inside this folder; `loginFolder` is the login folder's absolute
    // path as the server reported it.
    QString AbsolutePathOf(const QString& name, const QString& loginFolder) const;

    bool operator==(const RemoteFolder& other) const = default;

private:
    bool absolute = false;
    QStringList parts;
};
