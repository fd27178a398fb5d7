// The system's last error, waits on pipes and devices, and writes to a file descriptor, on POSIX
// systems.

#include "SystemIo.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace {

// How long a pipe or a device may stay silent before a load or a save gives up on it.
constexpr std::chrono::milliseconds kSilence{1000};

} // namespace

std::error_code lastSystemError()
{
    return std::error_code(errno, std::generic_category());
}

std::error_code waitForStream(int fd, short events, StreamError silence)
{
    const auto end = std::chrono::steady_clock::now() + kSilence;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return make_error_code(silence);
        pollfd wait{fd, events, 0};
        const int ready = ::poll(&wait, 1, static_cast<int>(left.count()));
        if (ready > 0)
            return {};
        if (ready < 0 && errno != EINTR)
            return lastSystemError();
    }
}

std::error_code writeSome(int fd, const char* data, std::size_t size, std::size_t& written)
{
    written = 0;
    const ssize_t wrote = ::write(fd, data, size);
    if (wrote > 0) {
        written = static_cast<std::size_t>(wrote);
        return {};
    }
    if (wrote == 0)
        return std::make_error_code(std::errc::io_error);
    if (errno == EAGAIN || errno == EWOULDBLOCK)
        return waitForStream(fd, POLLOUT, StreamError::noReader);
    return errno == EINTR ? std::error_code() : lastSystemError();
}
