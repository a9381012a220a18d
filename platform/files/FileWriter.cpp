/*
 * Passes writes and syncs straight to write(2) and fsync(2); SystemFileWriter shares one instance.
 */
#include "platform/files/FileWriter.h"

#include <unistd.h>

ssize_t FileWriter::Write(int fd, const char* data, size_t size) const
{
    return ::write(fd, data, size);
}

int FileWriter::Sync(int fd) const
{
    return ::fsync(fd);
}

const FileWriter& SystemFileWriter()
{
    // Built once on first call; later calls return the same object.
    static const FileWriter writer;
    return writer;
}
