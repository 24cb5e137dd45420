#pragma once

#include <cstdio>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>

namespace synth {

// The output could not be created or written; the message names the path and
// the system's reason.
class WriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Opened before any synthesis so a bad path fails at once rather than after the
// whole render; removed again unless commit() succeeds, so a failed run never
// leaves a truncated MP3 behind.
class OutputFile {
public:
    explicit OutputFile(std::string path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void commit(std::span<const unsigned char> bytes);

private:
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    [[noreturn]] void fail(int error);

    std::string path_;
    std::unique_ptr<std::FILE, Closer> file_;
    bool committed_ = false;
    bool remove_on_failure_ = false;
};

}  // namespace synth
