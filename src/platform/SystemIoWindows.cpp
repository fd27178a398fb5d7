// The system's last error, the environment's text, and writes to a file descriptor of the C
// runtime's, on Windows.

#include "SystemIo.h"

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <climits>

// Wraps Win32 and C runtime calls so that callers get standard error codes and strings, with an
// unset variable read as empty text and a write allowed to be partial.
std::error_code lastSystemError()
{
    return std::error_code(static_cast<int>(GetLastError()), std::system_category());
}

std::wstring environmentText(const wchar_t* name)
{
    std::wstring value(MAX_PATH, L'\0');
    DWORD length = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    // A short buffer returns the size needed with its terminator: 300 characters give 301, and the
    // second call then returns 300.
    if (length >= value.size()) {
        value.resize(length);
        length = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    }
    value.resize(length < value.size() ? length : 0);
    return value;
}

std::error_code writeSome(int fd, const char* data, std::size_t size, std::size_t& written)
{
    written = 0;
    // The count is capped because the result is an int; the caller sends the rest.
    const int wrote = _write(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX)));
    if (wrote > 0) {
        written = static_cast<std::size_t>(wrote);
        return {};
    }
    if (wrote == 0)
        return std::make_error_code(std::errc::io_error);
    // An interrupted write gives no error with `written` at 0.
    return errno == EINTR ? std::error_code() : lastSystemError();
}
