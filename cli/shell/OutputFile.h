#pragma once

// Where lptport writes a recording. "-" is standard output. The name is
// opened as the kernel sees it, links and all, and what was opened decides:
// a FIFO, device or pipe (/dev/fd/N, a process substitution) is written
// directly, as a shell's redirection would, and so is a file this program was
// handed open (/dev/stdout >> log). Any other regular file appears under its
// name only when complete: the text goes to a hidden file beside the file,
// which is renamed over it at the end, so no half-written file ever stands
// there. A symbolic link stays a link; the file it names gets the recording.

#include "TextSink.h"
#include "UniqueFd.h"
#include "Vcd.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace lpt::cli {

// Why a write failed: the errno, or 0 when output nobody read was given up
// after a stop.
struct WriteFailed : std::runtime_error {
    WriteFailed(const std::string& what, int error) : std::runtime_error(what), error(error) {}
    int error;
};

// Buffered writes to a descriptor it does not own. Interrupted writes are
// resumed, so a signal during a write loses nothing; but once a stop was
// asked for, output that nobody reads for a second is given up (an error)
// instead of holding the program.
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
    bool waits_ = true; // writes may wait for a reader
};

class OutputFile {
public:
    // Opens, or creates the hidden file, at once, so that a name that cannot
    // be written is refused before anything else is done. Throws
    // std::runtime_error with a message naming the file and the reason.
    explicit OutputFile(std::string_view name);
    struct Opened;
    // Removes the hidden file of an output that was not committed. So does a
    // signal that ends the program, while a StopSignal is alive.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    TextSink& sink() { return sink_; }
    bool isStandardOutput() const { return standardOutput_; }
    // Everything written out, and for a regular file the file put in place.
    void commit();

private:
    explicit OutputFile(Opened opened);

    std::string name_;           // as given
    std::string target_;         // the file a link leads to, or the name
    std::string temporary_;      // empty when written directly
    bool createdTarget_ = false; // the file a link names was made empty here
    UniqueFd fd_;
    bool standardOutput_ = false;
    bool committed_ = false;
    FdSink sink_;
};

// A recording into a regular file gets a GTKWave save file beside it; one
// into standard output ("-"), a pipe or a device has nowhere beside it to go.
// Refuses (throws, before anything is written) a file that the save file
// could not name.
bool HasSaveFile(std::string_view file);

using vcd::LocalTime;

// Writes GTKWave's save file for the recording `dumpfile` (named by its
// absolute path where it has one, so the save opens from anywhere), `end`
// long, into `save`, and commits it.
void CommitGtkwaveSave(OutputFile& save, const std::string& dumpfile, std::int64_t end,
                       vcd::Timescale timescale);

} // namespace lpt::cli
