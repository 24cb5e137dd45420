// The editor build's help for the shader author: the compiler's log in a
// message box for a text that does not compile, and a reload of the three
// programs from the shader files on disk when Ctrl+S is held or a file is
// saved.
//
// Everything here runs on the thread whose OpenGL context is current. The
// release build has none of it.
#pragma once

#include "platform/gl.h"
#include "platform/folder_watch.h"
#include "platform/input.h"
#include "platform/text_file.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace velmora {

// Shows a text to the author and returns when it has been read.
using ShowMessage = std::function<void(const char* text)>;

// Compiles `source` (NUL-terminated GLSL) as a fragment shader of its own and
// deletes it again. When the compile fails, shows the compiler's log (cut to
// 2046 bytes) and then, when `exitOnFailure` is set, ends the process with
// status 0. Returns whether the text compiled.
bool checkShaderCompiles(const char* source, bool exitOnFailure, const ShowMessage& showMessage);

// The start-up checks: checkShaderCompiles on each text in the order given
// (fragment, post, gather), going on past failures; the presentation keeps
// the programs it made, whatever is shown.
void checkEmbeddedShaders(const char* const sources[3], const ShowMessage& showMessage);

// A whole file as the reload gets it.
using platform::readTextFile;
using platform::TextFile;

// What the reload asks of the platform; the editor passes the real calls.
struct HotkeyPlatform {
    std::function<bool(platform::Key)> keyDownOrPressed;
    std::function<std::uint32_t()> milliseconds;
    std::function<void(std::uint32_t)> sleepMilliseconds;
    ShowMessage showMessage;
};

HotkeyPlatform realHotkeyPlatform();

// The reload on Ctrl+S and on save, with its state for the life of the
// presentation.
struct ShaderReload {
    HotkeyPlatform calls = realHotkeyPlatform();
    // Holds fragment.frag, post.frag and gather.frag.
    std::string shaderDirectory = "../src/shaders";
    // The timer as read at the end of the last call that found Ctrl and S
    // down, widened with a zero high half.
    std::uint64_t lastHotkeyTime = 0;
    // The text each program was last built, or tried, from (fragment, post,
    // gather): a save that leaves a file's text as it was reloads nothing.
    // The editor starts them as the embedded texts.
    std::string knownTexts[3];

    // Asks for Ctrl, then (only when Ctrl is down) for S. With both down and
    // more than 500 ms since lastHotkeyTime (a timer that has wrapped counts
    // as long ago), waits 200 ms for the author's editor to finish writing
    // and rebuilds each program from its file in the order fragment, post,
    // gather. A file that cannot be read, does not compile or does not link
    // is shown to the author (unless the same text already failed and was
    // shown), written to stderr line by line after its path, and leaves its
    // program as it was. A replaced program is deleted (GL
    // frees it once it is no longer in use). Returns whether it reloaded.
    bool reloadShadersOnHotkey(GLuint& fragmentProgram, GLuint& postProgram, GLuint& gatherProgram);

    // Starts watching the shader folder for saves; reports on stderr, once,
    // when the folder is there but cannot be watched (Ctrl+S still works).
    void watchFolder();
    // Once per frame: after a save to one of the three files (by writing or
    // by renaming over it) and 200 ms without another, rebuilds the files
    // whose text changed, as the hotkey does. Returns whether it tried.
    bool reloadShadersOnSave(GLuint& fragmentProgram, GLuint& postProgram, GLuint& gatherProgram);

    // While a file's last reload failed: "<file>: <the compiler's first
    // error line>" (or why it could not be read), for the first such file in
    // the order fragment, post, gather; empty when every file last built.
    const std::string& failure() const;

private:
    std::string pathOf(int file) const;
    // Builds `program` from the text read from file `file` (0 fragment,
    // 1 post, 2 gather); on failure reports it and keeps the program.
    bool rebuild(int file, const TextFile& read, GLuint& program);
    std::unique_ptr<platform::FolderWatch> watch;
    std::string failures[3];
    bool savePending = false;
    std::uint32_t lastSaveTime = 0;
};

} // namespace velmora
