#pragma once

// Where lptport writes a recording. "-" is standard output. A name that is
// a FIFO or a device is written directly, as a shell's redirection would.
// Anything else becomes a regular file that appears under its name only when
// complete: the text goes to a hidden file beside it, which is renamed over
// the name at the end, so no half-written file ever stands there. A symbolic
// link is followed to the file it names, and stays a link.

#include "TextSink.h"
#include "UniqueFd.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lpt::cli {

// Buffered writes to a descriptor it does not own. Interrupted writes are
// resumed, so a Ctrl-C during a write loses nothing.
class FdSink final : public TextSink {
public:
    // `name` is how messages call the file; with `bufferSize` 0 every write
    // goes out at once.
    FdSink(int fd, std::string name, std::size_t bufferSize);
    void write(std::string_view text) override;
    void flush() override;
    const std::string& name() const { return name_; }

private:
    void writeOut(std::string_view text);

    int fd_;
    std::string name_;
    std::vector<char> buffer_;
    std::size_t used_ = 0;
};

class OutputFile {
public:
    // Opens, or creates the hidden file, at once, so that a name that cannot
    // be written is refused before anything else is done. Throws
    // std::runtime_error with a message naming the file and the reason.
    explicit OutputFile(std::string_view name);
    // Removes the hidden file of an output that was not committed.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    TextSink& sink() { return sink_; }
    bool isStandardOutput() const { return standardOutput_; }
    // Everything written out, and for a regular file the file put in place.
    void commit();

private:
    struct Opened;
    explicit OutputFile(Opened opened);

    std::string name_;      // as given
    std::string target_;    // the file a link leads to, or the name
    std::string temporary_; // empty when written directly
    UniqueFd fd_;
    bool standardOutput_ = false;
    bool committed_ = false;
    FdSink sink_;
};

} // namespace lpt::cli
