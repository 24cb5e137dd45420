#include "platform/text_file.h"

#include "platform/text_file_stream.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::platform {

TextFile readTextFile(const char* path) {
    // Not blocking: opening a named pipe would otherwise wait for a writer.
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return unreadable(path, errno);
    struct stat info {};
    const bool measured = fstat(fd, &info) == 0;
    const int error = errno;
    // A directory opens and measures like a file on some file systems; a
    // pipe or a device may never end, or never give a byte.
    if (!measured || !S_ISREG(info.st_mode)) {
        close(fd);
        if (!measured)
            return unreadable(path, error);
        return S_ISDIR(info.st_mode) ? unreadable(path, EISDIR) : unreadable(path, "not a regular file");
    }
    std::FILE* stream = fdopen(fd, "r");
    if (!stream) {
        const int openError = errno;
        close(fd);
        return unreadable(path, openError);
    }
    return readOpenedFile(path, stream, static_cast<std::size_t>(info.st_size));
}

} // namespace velmora::platform
