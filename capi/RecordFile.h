#pragma once

// A recording's file: written beside its name under a hidden one and renamed
// over it when complete, so that no half-written file stands there; removed
// when never completed.

#include "TextSink.h"

#include <string>
#include <string_view>

namespace lpt::capi {

class RecordFile {
public:
    // Creates the hidden file at once; throws std::system_error naming the
    // file when it cannot.
    explicit RecordFile(std::string name);
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    TextSink& sink() { return sink_; }
    // Everything written out and the file put in place.
    void commit();

private:
    class Sink final : public TextSink {
    public:
        explicit Sink(RecordFile& file) : file_(file) {}
        void write(std::string_view text) override;
        void flush() override;

    private:
        RecordFile& file_;
    };

    std::string name_;
    std::string hidden_;
    int fd_ = -1;
    std::string buffer_;
    Sink sink_{*this};
};

// `path` made absolute against the working directory; as it is when that
// cannot be known.
std::string AbsolutePath(const std::string& path);

} // namespace lpt::capi
