/*
 * Collects the names of files that change in one folder, through a non-blocking inotify
 * descriptor. The constructor sets state only once the watch is in place; on failure it leaves a
 * reason instead, and changedFiles() then returns an empty list.
 */
#include "platform/folder_watch.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

namespace velmora::platform {

// An inotify instance watching the folder.
struct FolderWatch::State {
    int fd = -1;
    ~State() {
        if (fd >= 0)
            ::close(fd);
    }
};

FolderWatch::FolderWatch(const std::string& folder) {
    auto opened = std::make_unique<State>();
    opened->fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (opened->fd < 0) {
        reason = std::strerror(errno);
        return;
    }
    // A write in place ends with IN_CLOSE_WRITE; a save by rename arrives as
    // IN_MOVED_TO; IN_MODIFY also covers writers that keep the file open.
    if (inotify_add_watch(opened->fd, folder.c_str(),
                          IN_CLOSE_WRITE | IN_MOVED_TO | IN_MODIFY | IN_CREATE | IN_ONLYDIR) < 0) {
        reason = std::strerror(errno);
        return;
    }
    state = std::move(opened);
}

FolderWatch::~FolderWatch() = default;

std::vector<std::string> FolderWatch::changedFiles() {
    std::vector<std::string> names;
    if (!state)
        return names;
    const int fd = state->fd;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // An empty queue gives -1 here instead of waiting, which ends the loop, as an error does.
        if (got <= 0)
            break;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // len includes the name's null padding: a 16-byte header with len 16 moves on by 32.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->len == 0)
                continue;
            const std::string name = event->name;
            // One save can raise several events, so each name is kept once, in order of first
            // appearance.
            if (std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(name);
        }
    }
    return names;
}

} // namespace velmora::platform
