#pragma once

#include <QLibrary>
#include <QString>

#include <cstddef>

// The USB debug adapter library, loaded at run time: libsiutil.so beside the executable, else from
// the system's library path. A call that the library cannot serve (not loaded, or the function
// missing) fails with -1, and the error text then tells why. Texts are copied at once, at most
// MaxTextBytes of each; a null text reads as empty.
class AdapterLibrary {
public:
    static constexpr const char* FileName = "libsiutil.so";
    static constexpr std::size_t MaxTextBytes = 4096;

    // Loads the library from `folder` when it holds one, else by name from the system's path.
    explicit AdapterLibrary(const QString& folder);
    AdapterLibrary(const AdapterLibrary&) = delete;
    AdapterLibrary& operator=(const AdapterLibrary&) = delete;

    bool isConnected();
    int disconnect();
    int erase(int protocol);
    int connect(int protocol);
    int serialNumber(QString& serial);
    int firmwareVersion();
    int usbLibraryVersion(QString& version);
    int downloadHex(const QString& path, int qx3, int part, int protocol);
    int restartTarget();
    QString errorText(int status);

private:
    // The function `name`, or null with the reason kept for errorText.
    template <typename Function>
    Function* resolve(const char* name);

    QLibrary library;
    QString loadError;      // why the library could not be loaded
    QString unservedCall;   // why the last call could not be made
};
