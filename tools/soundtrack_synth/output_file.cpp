#include "output_file.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace synth {

OutputFile::OutputFile(std::string path) : path_(std::move(path)), file_(std::fopen(path_.c_str(), "wb")) {
    if (!file_) {
        throw WriteError("cannot write '" + path_ + "': " + std::strerror(errno));
    }
    // Only a regular file is ours to delete on failure; the path may name a
    // device such as /dev/null or /dev/full.
    struct stat info {};
    remove_on_failure_ = fstat(fileno(file_.get()), &info) == 0 && S_ISREG(info.st_mode);
}

OutputFile::~OutputFile() {
    if (!committed_) {
        file_.reset();
        if (remove_on_failure_) {
            std::remove(path_.c_str());
        }
    }
}

void OutputFile::fail(int error) {
    throw WriteError("cannot write '" + path_ + "': " + std::strerror(error));
}

void OutputFile::commit(std::span<const unsigned char> bytes) {
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size()) {
        fail(errno);
    }
    // fclose reports errors that buffering deferred, such as a full disk.
    if (std::fclose(file_.release()) != 0) {
        fail(errno);
    }
    committed_ = true;
}

}  // namespace synth
