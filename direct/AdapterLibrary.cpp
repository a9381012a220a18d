/*
 * Wraps the adapter library that is loaded at run time. The constructor picks the file and loads
 * it. Every method resolves its symbol on each call through resolve, which records in unservedCall
 * why a call could not be made; the method then returns -1. errorText reads that record first, so
 * it explains a failure only when it is called before the next library call, since each resolve
 * clears the record. Texts from the library are copied at once through libraryText.
 */
#include "direct/AdapterLibrary.h"

#include "direct/AdapterInterface.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace {

// A text of the library, cut at MaxTextBytes: the library's texts go into the log, and one that runs on
// (or lacks its end) must not be copied whole.
QString libraryText(const char* text)
{
    // strnlen bounds the scan, so a text without its end within MaxTextBytes is cut there; the
    // bytes are decoded as local 8-bit text.
    return text ? QString::fromLocal8Bit(text, static_cast<qsizetype>(strnlen(text, AdapterLibrary::MaxTextBytes)))
                : QString();
}

}  // namespace

AdapterLibrary::AdapterLibrary(const QString& folder)
{
    const QString beside = QDir(folder).filePath(QString::fromLatin1(FileName));
    // Without a file in the folder, the bare name leaves the search to QLibrary and the system's
    // library path.
    library.setFileName(QFileInfo::exists(beside) ? beside : QString::fromLatin1(FileName));
    // A failed load leaves the object usable; loadError makes every call fail with -1.
    if (!library.load())
        loadError = QStringLiteral("USB debug adapter library not found: ") + library.errorString();
}

template <typename Function>
Function* AdapterLibrary::resolve(const char* name)
{
    // Cleared on each resolve, so the record covers only the latest call.
    unservedCall.clear();
    if (!loadError.isEmpty()) {
        unservedCall = loadError;
        return nullptr;
    }
    auto* function = reinterpret_cast<Function*>(library.resolve(name));
    // QLibrary's own error text does not name a symbol it could not resolve.
    if (!function)
        unservedCall = QStringLiteral("USB debug adapter library function missing: ") + QString::fromLatin1(name)
            + QStringLiteral(" in ") + library.fileName();
    return function;
}

bool AdapterLibrary::isConnected()
{
    auto* call = resolve<decltype(adapter_is_connected)>("adapter_is_connected");
    // A function that cannot be resolved reads as not connected.
    return call && call() != 0;
}

int AdapterLibrary::disconnect()
{
    auto* call = resolve<decltype(adapter_disconnect)>("adapter_disconnect");
    return call ? call() : -1;
}

int AdapterLibrary::erase(int protocol)
{
    auto* call = resolve<decltype(adapter_erase)>("adapter_erase");
    return call ? call("", 1, protocol) : -1;
}

int AdapterLibrary::connect(int protocol)
{
    auto* call = resolve<decltype(adapter_connect)>("adapter_connect");
    return call ? call("", protocol, 0, 0) : -1;
}

int AdapterLibrary::serialNumber(QString& serial)
{
    auto* call = resolve<decltype(adapter_serial_number)>("adapter_serial_number");
    if (!call)
        return -1;
    // Starts null, so the serial reads as empty when the library sets no text.
    const char* text = nullptr;
    const int status = call(0, &text);
    serial = libraryText(text);
    return status;
}

int AdapterLibrary::firmwareVersion()
{
    auto* call = resolve<decltype(adapter_firmware_version)>("adapter_firmware_version");
    return call ? call() : -1;
}

int AdapterLibrary::usbLibraryVersion(QString& version)
{
    auto* call = resolve<decltype(adapter_usb_library_version)>("adapter_usb_library_version");
    if (!call)
        return -1;
    const char* text = nullptr;
    const int status = call(&text);
    version = libraryText(text);
    return status;
}

int AdapterLibrary::downloadHex(const QString& path, int qx3, int part, int protocol)
{
    auto* call = resolve<decltype(adapter_download_hex)>("adapter_download_hex");
    // The path is encoded for the file system; the temporary array lives until the call returns,
    // so its pointer stays valid.
    return call ? call(QFile::encodeName(path).constData(), 0, qx3, 0, part, protocol) : -1;
}

int AdapterLibrary::restartTarget()
{
    auto* call = resolve<decltype(adapter_restart_target)>("adapter_restart_target");
    return call ? call() : -1;
}

// The reason a call could not be made stands for its -1; otherwise the library tells.
QString AdapterLibrary::errorText(int status)
{
    // Copied first, because the resolve below clears unservedCall.
    const QString unserved = unservedCall;
    if (!unserved.isEmpty())
        return unserved;
    auto* call = resolve<decltype(adapter_error_text)>("adapter_error_text");
    // When adapter_error_text itself is missing, resolve has just recorded that reason, and it is
    // returned.
    return call ? libraryText(call(status)) : unservedCall;
}
