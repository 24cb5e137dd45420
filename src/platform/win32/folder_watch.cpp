/*
 * Reports which files directly in one folder were added, written or renamed since the last call,
 * without blocking. The constructor opens the folder and starts a read, which the system completes
 * in the background; changedFiles collects each finished read and starts the next. If the setup
 * fails, state stays null, reason holds the system's text and changedFiles returns an empty list.
 */
#include "platform/win32/windows_api.h"

#include "platform/folder_watch.h"

#include <algorithm>

namespace velmora::platform {

// The folder opened for overlapped reads of its changes, with one read
// always pending: changes that come between two calls wait in its buffer.
struct FolderWatch::State {
    HANDLE folder = INVALID_HANDLE_VALUE;
    OVERLAPPED overlapped{};
    alignas(DWORD) char buffer[16384];

    ~State() {
        if (folder != INVALID_HANDLE_VALUE) {
            CancelIo(folder);
            DWORD ignored = 0;
            // Waits until the cancelled read has ended: before that the system may still write to
            // buffer and overlapped, which are about to be freed.
            GetOverlappedResult(folder, &overlapped, &ignored, TRUE);
            CloseHandle(folder);
        }
        if (overlapped.hEvent)
            CloseHandle(overlapped.hEvent);
    }
    // A write ends as a change of the last write time; a save by rename as
    // a new name.
    bool read() {
        // Success means that the read is queued. Its result arrives later in buffer and
        // overlapped, so both must keep their addresses until then.
        return ReadDirectoryChangesW(folder, buffer, sizeof buffer, FALSE,
                                     FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE |
                                         FILE_NOTIFY_CHANGE_SIZE,
                                     nullptr, &overlapped, nullptr);
    }
};

FolderWatch::FolderWatch(const std::string& folder) {
    auto opened = std::make_unique<State>();
    opened->folder = CreateFileA(folder.c_str(), FILE_LIST_DIRECTORY,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    if (opened->folder == INVALID_HANDLE_VALUE) {
        reason = systemText(GetLastError());
        return;
    }
    opened->overlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!opened->overlapped.hEvent || !opened->read()) {
        // Read before opened is destroyed, since its cleanup calls could replace the last error.
        reason = systemText(GetLastError());
        return;
    }
    state = std::move(opened);
}

FolderWatch::~FolderWatch() = default;

std::vector<std::string> FolderWatch::changedFiles() {
    std::vector<std::string> names;
    if (!state)
        return names;
    DWORD bytes = 0;
    while (GetOverlappedResult(state->folder, &state->overlapped, &bytes, FALSE)) {
        // Zero bytes means that the changes outgrew the buffer and their names are lost; no record
        // is read then.
        for (DWORD at = 0; bytes > 0;) {
            const auto* change = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(state->buffer + at);
            if (change->Action != FILE_ACTION_REMOVED && change->Action != FILE_ACTION_RENAMED_OLD_NAME) {
                const int wide = static_cast<int>(change->FileNameLength / sizeof(WCHAR));
                // One UTF-16 unit needs at most 3 bytes in UTF-8, so 5 units get 15 bytes. A
                // failed conversion returns 0 and leaves the name empty, which skips it below.
                std::string name(static_cast<std::size_t>(wide) * 3, '\0');
                name.resize(static_cast<std::size_t>(WideCharToMultiByte(
                    CP_UTF8, 0, change->FileName, wide, name.data(), static_cast<int>(name.size()), nullptr, nullptr)));
                // One save can give several records; its name is listed once, where it first came.
                if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
                    names.push_back(name);
            }
            if (change->NextEntryOffset == 0)
                break;
            at += change->NextEntryOffset;
        }
        ResetEvent(state->overlapped.hEvent);
        if (!state->read())
            break;
    }
    return names;
}

} // namespace velmora::platform
