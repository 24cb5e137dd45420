/*
 * Builds the two outcomes of a read, text or a one-line failure, and closes the stream it is
 * handed either way.
 */
#include "platform/text_file_stream.h"

#include <cerrno>
#include <cstring>

namespace velmora::platform {

TextFile unreadable(const char* path, const std::string& reason) {
    TextFile file;
    file.failure = std::string("cannot read ") + path + ": " + reason;
    return file;
}

TextFile unreadable(const char* path, int error) {
    return unreadable(path, std::strerror(error));
}

TextFile readOpenedFile(const char* path, std::FILE* stream, std::size_t size) {
    // The error number arrives by value, so fclose cannot overwrite it through errno.
    const auto giveUp = [&](int failure) {
        std::fclose(stream);
        return unreadable(path, failure);
    };
    TextFile file;
    // One zeroed byte more than the size: 5 bytes of text get 6, ending in NUL.
    file.text.reset(static_cast<char*>(std::calloc(size + 1, 1)));
    if (!file.text)
        return giveUp(ENOMEM);
    // A file that shrank since it was measured leaves more of the zero tail.
    std::fread(file.text.get(), 1, size, stream);
    if (std::ferror(stream))
        return giveUp(errno);
    std::fclose(stream);
    return file;
}

} // namespace velmora::platform
