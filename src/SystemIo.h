#pragma once

#include <cstddef>
#include <system_error>

// The last error of the system's own calls, as a save or a load reports it: errno on POSIX
// (std::generic_category), GetLastError on Windows (std::system_category).
std::error_code lastSystemError();

// Writes all `size` bytes at `data` to the file descriptor `fd` (on Windows, the C runtime's),
// however few each write takes; false when a write fails or takes none, with errno saying why.
bool writeAll(int fd, const char* data, std::size_t size);
