#pragma once

#include <cstddef>
#include <string>
#include <system_error>
#include <type_traits>

// The last error of the system's own calls, as a save or a load reports it: errno on POSIX
// (std::generic_category), GetLastError on Windows (std::system_category).
std::error_code lastSystemError();

// The most a load reads of a file that tells no size of its own (a device, a pipe, a /proc file):
// one that goes on past this does not end, as far as the editor is concerned.
constexpr std::size_t kMostOfAnUnsizedFile = std::size_t{64} << 20;

// The reasons a load or a save gives where the system has no words of its own: another program
// at the other end of a pipe, a terminal or a device that has stayed silent for about a second,
// one that goes on and on, a folder removed while the editor works in it.
enum class StreamError {
    noWriter = 1, // "no program is writing to it"
    noReader,     // "no program is reading it"
    endless,      // "it does not end within 64 MiB"
    folderGone,   // "the folder has gone"
};
std::error_code make_error_code(StreamError error);

namespace std {
template <> struct is_error_code_enum<StreamError> : true_type {
};
} // namespace std

#ifndef _WIN32
// Waits until the descriptor is ready for `events` (POLLIN, POLLOUT), or its other end has gone,
// for as long as a pipe or a device may stay silent; `silence` when it stays so.
std::error_code waitForStream(int fd, short events, StreamError silence);
#endif

#ifdef _WIN32
// The value of the environment variable `name`; empty where it is not set.
std::wstring environmentText(const wchar_t* name);
#endif

// Writes all `size` bytes at `data` to the file descriptor `fd` (on Windows, the C runtime's),
// however few each write takes; a descriptor that does not block waits for room as long as a
// stream may stay silent (StreamError::noReader after that). The error is the system's where a
// write failed.
std::error_code writeAll(int fd, const char* data, std::size_t size);
// One write of writeAll's: `written` is how many bytes it took, none where the write was
// interrupted or had to wait for room first.
std::error_code writeSome(int fd, const char* data, std::size_t size, std::size_t& written);
