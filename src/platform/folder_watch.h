// Changes to the files of one folder, as the editor's reload on save needs
// them.
//
// The folder itself is watched, not the files, so that a text editor that
// saves by writing a new file and renaming it over the old one is seen as
// well as one that writes in place. Nothing waits: changedFiles() returns
// what has happened since the last call.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace velmora::platform {

class FolderWatch {
public:
    // Starts watching `folder`; on failure watching() is false and failure()
    // says why.
    explicit FolderWatch(const std::string& folder);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    bool watching() const { return state != nullptr; }
    const std::string& failure() const { return reason; }

    // The names (without the folder) of the files that were written,
    // created or moved into the folder since the last call, each once, in
    // the order first seen. Empty when not watching.
    std::vector<std::string> changedFiles();

private:
    // What the platform watches with; see the backend.
    struct State;
    std::unique_ptr<State> state;
    std::string reason;
};

} // namespace velmora::platform
