// The system's last error, waits on pipes and devices, whole writes to a file descriptor, and
// on Windows the environment's text.

#include "SystemIo.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <poll.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <string>

namespace {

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

#ifndef _WIN32
// How long a pipe or a device may stay silent before a load or a save gives up on it.
constexpr std::chrono::milliseconds kSilence{1000};
#endif

} // namespace

// Call it straight after the failing call, since a later one may overwrite the value.
std::error_code lastSystemError()
{
#ifdef _WIN32
    return std::error_code(static_cast<int>(GetLastError()), std::system_category());
#else
    return std::error_code(errno, std::generic_category());
#endif
}

std::error_code make_error_code(StreamError error)
{
    // Error codes keep a pointer to their category and compare it by address, so this one instance
    // serves them all.
    static const StreamErrorCategory category;
    return std::error_code(static_cast<int>(error), category);
}

#ifndef _WIN32
std::error_code waitForStream(int fd, short events, StreamError silence)
{
    // The deadline is set once, so a signal does not extend the wait: interrupted after 400 ms,
    // the next poll gets at most 600.
    const auto end = std::chrono::steady_clock::now() + kSilence;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        // Also keeps a negative timeout from poll, which would then wait without end.
        if (left.count() <= 0)
            return make_error_code(silence);
        pollfd wait{fd, events, 0};
        const int ready = ::poll(&wait, 1, static_cast<int>(left.count()));
        // An error or hang-up also counts as ready; the caller's next read or write meets it.
        if (ready > 0)
            return {};
        if (ready < 0 && errno != EINTR)
            return lastSystemError();
    }
}
#endif

#ifdef _WIN32
std::wstring environmentText(const wchar_t* name)
{
    std::wstring value(MAX_PATH, L'\0');
    DWORD length = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    // On success the length excludes the terminator; for too small a buffer it is the size needed,
    // terminator included.
    if (length >= value.size()) {
        value.resize(length);
        length = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    }
    // An unset variable gives 0, and one that grew between the two calls gives a length past the
    // buffer; both end as empty text.
    value.resize(length < value.size() ? length : 0);
    return value;
}
#endif

std::error_code writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
#ifdef _WIN32
        const int written =
            _write(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX)));
#else
        const ssize_t written = ::write(fd, data, size);
        // A full non-blocking descriptor is waited for, then offered the same bytes again. Each
        // wait has its own deadline, so a slow reader that keeps taking data is not cut off.
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (const std::error_code error = waitForStream(fd, POLLOUT, StreamError::noReader))
                return error;
            continue;
        }
#endif
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return lastSystemError();
        // Retrying a write that takes nothing could loop forever, and errno need not be set here.
        if (written == 0)
            return std::make_error_code(std::errc::io_error);
        // Steps past what was taken: if 4096 of 10000 bytes went, the next write offers the
        // remaining 5904.
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return {};
}
