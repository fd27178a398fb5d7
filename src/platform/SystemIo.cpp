// The streams' own errors, and whole writes to a file descriptor.

#include "SystemIo.h"

#include <string>

namespace {

// Gives StreamError values their words as a standard error category, and writes whole buffers to a
// descriptor. make_error_code ties a value to one shared category object; writeAll repeats
// writeSome until no bytes are left or an error comes back.
class StreamErrorCategory : public std::error_category {
public:
    const char* name() const noexcept override
    {
        return "stream";
    }
    std::string message(int condition) const override
    {
        switch (static_cast<StreamError>(condition)) {
        case StreamError::noWriter:
            return "no program is writing to it";
        case StreamError::noReader:
            return "no program is reading it";
        case StreamError::endless:
            return "it does not end within " + std::to_string(kMostOfAnUnsizedFile >> 20) + " MiB";
        case StreamError::folderGone:
            return "the folder has gone";
        }
        return "unknown stream error";
    }
};

} // namespace

std::error_code make_error_code(StreamError error)
{
    // One static object, because categories compare by address and an error_code refers to its
    // category.
    static const StreamErrorCategory category;
    return std::error_code(static_cast<int>(error), category);
}

std::error_code writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        // May stay 0 without an error, after an interruption or a wait; the same bytes are then
        // tried again.
        std::size_t written = 0;
        if (const std::error_code error = writeSome(fd, data, size, written))
            return error;
        data += written;
        size -= written;
    }
    return {};
}
