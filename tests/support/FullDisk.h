#pragma once

#include "platform/files/FileWriter.h"

#include <QtGlobal>

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <vector>

#include <unistd.h>

// A disk that takes `room` bytes and then refuses more as a full disk does (ENOSPC), or whose sync
// fails with `syncError`.
class FullDisk : public FileWriter {
public:
    explicit FullDisk(qint64 freeBytes, int failedSync = 0) : room(freeBytes), syncError(failedSync) {}
    ssize_t Write(int fd, const char* data, size_t size) const override
    {
        if (taken >= room) {
            errno = ENOSPC;
            return -1;
        }
        const ssize_t written = ::write(fd, data, std::min<size_t>(size, static_cast<size_t>(room - taken)));
        if (written > 0)
            taken += written;
        return written;
    }
    int Sync(int fd) const override
    {
        if (syncError == 0)
            return ::fsync(fd);
        errno = syncError;
        return -1;
    }

private:
    qint64 room;
    int syncError;
    mutable qint64 taken = 0;
};

// The ways a disk breaks a write, for tables of cases: no room, room for part of the data (the
// caller's data is longer than `partRoom`), written bytes that cannot be synced. `reason` ends the
// error text.
struct BrokenDisk {
    const char* name;
    qint64 room;
    int syncError;
    const char* reason;
};

inline std::vector<BrokenDisk> BrokenDisks(qint64 partRoom)
{
    return {{"no room at all", 0, 0, "No space left on device"},
            {"room for a part", partRoom, 0, "No space left on device"},
            {"the written bytes cannot be synced", 1 << 20, EIO, "Input/output error"}};
}

// While it lives, the test process cannot make a file longer than `bytes`: a write past it fails
// (EFBIG) in the system's own write calls, as on a full disk, for code without a writer seam.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved);
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved{};
    void (*previousHandler)(int) = nullptr;
};
