// Reading a whole file under the memory a load may use.

#include "FileRead.h"
#include "FileProgress.h"
#include "FileSource.h"
#include "SystemIo.h"
#include "SystemMemory.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace {

// Reads into the `room` bytes at `into` until they are full or the source ends; says how many
// came. `before` bytes were read ahead of them.
std::size_t fill(FileSource& source, char* into, std::size_t room, bool& ended,
                 std::error_code& error, FileProgress* progress, std::size_t before)
{
    std::size_t filled = 0;
    while (filled < room) {
        std::size_t got = 0;
        if (progress != nullptr && progress->cancelled()) {
            error = std::make_error_code(std::errc::operation_canceled);
            break;
        }
        const std::size_t slice =
            progress != nullptr ? std::min(room - filled, FileProgress::kSlice) : room - filled;
        error = source.read(into + filled, slice, got);
        if (error)
            break;
        if (got == 0) {
            ended = true;
            break;
        }
        filled += got;
        if (progress != nullptr)
            progress->setDone(before + filled);
    }
    return filled;
}

// Reads up to `room` more bytes after the first `length` of `text`, which ends up holding just
// what it has read; returns how many came.
std::size_t readMore(FileSource& source, std::string& text, std::size_t length, std::size_t room,
                     bool& ended, std::error_code& error, FileProgress* progress)
{
    std::size_t got = 0;
#ifdef __cpp_lib_string_resize_and_overwrite
    // The read lands in storage that nothing filled first.
    text.resize_and_overwrite(length + room, [&](char* data, std::size_t) {
        got = fill(source, data + length, room, ended, error, progress, length);
        return length + got;
    });
#else
    text.resize(length + room);
    got = fill(source, &text[length], room, ended, error, progress, length);
    text.resize(length + got);
#endif
    return got;
}

// A load smaller than this does not ask how much memory is available: asking costs about as
// much as reading a few megabytes (cgroups and limits included), and an allocation this small that
// fails is caught all the same.
constexpr std::size_t kLoadSizeThatAsksForMemory = std::size_t{16} << 20;

// Reads up to the end of the source without ever holding more than the memory available, nor,
// of a source that tells no size (a device such as /dev/zero never ends), more than
// kMostOfAnUnsizedFile. While the text grows it holds the old storage beside the new, which a
// string makes at least twice as large. The size hint only spares reallocations: one spare byte
// lets the read that meets the end of file land in place.
std::error_code readToEnd(FileSource& source, std::string& text, FileProgress* progress)
{
    const std::error_code tooLarge = std::make_error_code(std::errc::not_enough_memory);
    std::size_t available = 0; // not asked yet
    const auto mayHold = [&available](std::size_t bytes) {
        if (bytes < kLoadSizeThatAsksForMemory)
            return true;
        if (available == 0)
            available = memoryAvailableForLoad();
        return bytes <= available;
    };
    const std::size_t sizeHint = source.sizeHint();
    if (progress != nullptr)
        progress->setTotal(sizeHint);
    if (sizeHint >= kNoMemoryLimit / 3 || !mayHold(sizeHint + 1))
        return tooLarge;
    const std::size_t most = sizeHint == 0 ? kMostOfAnUnsizedFile : kNoMemoryLimit;
    std::size_t length = 0;
    std::size_t room = sizeHint + 1;
    for (;;) {
        bool ended = false;
        std::error_code error;
        // One byte past the most tells a source that ends there from one that goes on.
        length += readMore(source, text, length, std::min(room - 1, most - length) + 1, ended,
                           error, progress);
        if (error || ended)
            return error;
        if (length > most)
            return make_error_code(StreamError::endless);
        const std::size_t capacity = text.capacity();
        room = std::max<std::size_t>(length, 1 << 16);
        if (capacity >= kNoMemoryLimit / 3 ||
            !mayHold(capacity + std::max(length + room, 2 * capacity)))
            return tooLarge;
    }
}

} // namespace

std::error_code readWholeFile(const std::string& path, std::string& bytes, FileProgress* progress)
{
    FileSource source;
    if (const std::error_code error = source.open(path))
        return error;
    std::string text;
    std::error_code error;
    try {
        error = readToEnd(source, text, progress);
    } catch (const std::bad_alloc&) {
        error = std::make_error_code(std::errc::not_enough_memory);
    } catch (const std::length_error&) {
        error = std::make_error_code(std::errc::not_enough_memory);
    }
    if (error)
        return error;
    bytes.swap(text);
    return {};
}
