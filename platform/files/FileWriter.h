#pragma once

#include <sys/types.h>

#include <cstddef>

// The two calls that put a file's bytes on the disk. Tests install one that fails as a full disk
// does.
class FileWriter {
public:
    virtual ~FileWriter() = default;
    // As write(2): the count of bytes written, or -1 with errno set.
    virtual ssize_t Write(int fd, const char* data, size_t size) const;
    // As fsync(2): 0, or -1 with errno set.
    virtual int Sync(int fd) const;
};

// The operating system's calls.
const FileWriter& SystemFileWriter();
