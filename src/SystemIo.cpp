// The system's last error, and whole writes to a file descriptor.

#include "SystemIo.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <climits>

std::error_code lastSystemError()
{
#ifdef _WIN32
    return std::error_code(static_cast<int>(GetLastError()), std::system_category());
#else
    return std::error_code(errno, std::generic_category());
#endif
}

bool writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
#ifdef _WIN32
        const int written =
            _write(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX)));
#else
        const ssize_t written = ::write(fd, data, size);
#endif
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}
