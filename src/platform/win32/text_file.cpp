#include "platform/text_file.h"

#include "platform/text_file_stream.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

namespace velmora::platform {

// Through the C runtime, whose messages match the other backend's; opening
// never waits here, as no named pipe sits among the files.
TextFile readTextFile(const char* path) {
    const int fd = _open(path, _O_RDONLY);
    if (fd < 0)
        return unreadable(path, errno);
    struct _stat64 info {};
    const bool measured = _fstat64(fd, &info) == 0;
    const int error = errno;
    if (!measured || (info.st_mode & _S_IFMT) != _S_IFREG) {
        _close(fd);
        if (!measured)
            return unreadable(path, error);
        return (info.st_mode & _S_IFMT) == _S_IFDIR ? unreadable(path, EISDIR)
                                                    : unreadable(path, "not a regular file");
    }
    std::FILE* stream = _fdopen(fd, "r");
    if (!stream) {
        const int openError = errno;
        _close(fd);
        return unreadable(path, openError);
    }
    return readOpenedFile(path, stream, static_cast<std::size_t>(info.st_size));
}

} // namespace velmora::platform
