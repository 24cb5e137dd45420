// What the backends' readTextFile share once a regular file is open.
#pragma once

#include "platform/text_file.h"

#include <cstdio>
#include <string>

namespace velmora::platform {

// A TextFile that says "cannot read <path>: <reason>".
TextFile unreadable(const char* path, const std::string& reason);
TextFile unreadable(const char* path, int error);

// Reads `size` bytes of `stream` (the size the file had when it was opened)
// and closes it.
TextFile readOpenedFile(const char* path, std::FILE* stream, std::size_t size);

} // namespace velmora::platform
