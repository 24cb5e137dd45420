// Reading a whole text file, as the editor's reload needs it.
//
// What is not a regular file (a directory, a pipe, a device, which may
// never end or never give a byte) is refused rather than read, and opening
// never waits: a named pipe would otherwise wait for a writer, and the editor
// with it.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

namespace velmora::platform {

struct FreeBuffer {
    void operator()(char* text) const { std::free(text); }
};

struct TextFile {
    // The file's bytes, then zeros up to one byte past the size the file had
    // when it was opened: always NUL-terminated. Null when the file could not
    // be read.
    std::unique_ptr<char, FreeBuffer> text;
    // "cannot read <path>: <reason>" when `text` is null.
    std::string failure;
};

TextFile readTextFile(const char* path);

} // namespace velmora::platform
