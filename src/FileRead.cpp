// Reading a whole file under the memory a load may use.

#include "FileRead.h"
#include "SystemMemory.h"
#include "Utf8Path.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <new>
#include <stdexcept>

namespace {

constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

std::error_code lastError()
{
    return errno != 0 ? std::error_code(errno, std::generic_category())
                      : std::make_error_code(std::errc::io_error);
}

// Reads up to `room` more bytes after the first `length` of `text`, which ends up holding just
// what it has read; returns how many came.
std::size_t readMore(std::istream& in, std::string& text, std::size_t length, std::size_t room)
{
    std::size_t got = 0;
#ifdef __cpp_lib_string_resize_and_overwrite
    // The read lands in storage that nothing filled first.
    text.resize_and_overwrite(length + room, [&](char* data, std::size_t) {
        in.read(data + length, static_cast<std::streamsize>(room));
        got = static_cast<std::size_t>(in.gcount());
        return length + got;
    });
#else
    text.resize(length + room);
    in.read(&text[length], static_cast<std::streamsize>(room));
    got = static_cast<std::size_t>(in.gcount());
    text.resize(length + got);
#endif
    return got;
}

// A load smaller than this does not ask how much memory is available: asking costs about as
// much as reading a few megabytes (cgroups and limits included), and an allocation this small that
// fails is caught all the same.
constexpr std::size_t kAskedFrom = std::size_t{16} << 20;

// Reads up to the end of the stream without ever holding more than the memory available. While
// the text grows it holds the old storage beside the new, which a string makes at least twice as
// large. The size hint only spares reallocations: one spare byte lets the read that meets the
// end of file land in place.
bool readToEnd(std::istream& in, std::size_t sizeHint, std::string& text)
{
    std::size_t available = 0; // not asked yet
    const auto mayHold = [&available](std::size_t bytes) {
        if (bytes < kAskedFrom)
            return true;
        if (available == 0)
            available = memoryAvailableForLoad();
        return bytes <= available;
    };
    if (sizeHint >= kNoLimit / 3 || !mayHold(sizeHint + 1))
        return false;
    std::size_t length = 0;
    std::size_t room = sizeHint + 1;
    for (;;) {
        length += readMore(in, text, length, room);
        if (in.bad())
            return false;
        if (in.eof())
            return true;
        const std::size_t capacity = text.capacity();
        room = std::max<std::size_t>(length, 1 << 16);
        if (capacity >= kNoLimit / 3 || !mayHold(capacity + std::max(length + room, 2 * capacity)))
            return false;
    }
}

} // namespace

std::error_code readWholeFile(const std::string& path, std::string& bytes)
{
    const std::filesystem::path source = fileSystemPath(path);
    errno = 0;
    std::ifstream file(source, std::ios::binary);
    if (!file)
        return lastError();

    std::error_code sizeError;
    const std::uintmax_t fileSize = std::filesystem::file_size(source, sizeError);
    const std::size_t sizeHint =
        sizeError ? 0 : static_cast<std::size_t>(std::min<std::uintmax_t>(fileSize, kNoLimit));

    std::string text;
    bool read = false;
    errno = 0;
    try {
        read = readToEnd(file, sizeHint, text);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    if (!read)
        return file.bad() ? lastError() : std::make_error_code(std::errc::not_enough_memory);
    bytes.swap(text);
    return {};
}
