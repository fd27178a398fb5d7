// A file opened for reading without waiting on another program: POSIX.

#include "FileSource.h"
#include "SystemIo.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

namespace {

// Whether a writer has ever opened the pipe since this end was opened: Linux reports the hang-up
// of a pipe only once it has had a writer.
bool hadWriter(int fd)
{
    pollfd wait{fd, POLLIN, 0};
    return ::poll(&wait, 1, 0) == 1 && (wait.revents & POLLHUP) != 0;
}

} // namespace

FileSource::~FileSource()
{
    if (native >= 0)
        ::close(static_cast<int>(native));
}

std::error_code FileSource::open(const std::string& path)
{
    // Without O_NONBLOCK, opening a pipe would wait until a program opens it for writing.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return lastSystemError();
    native = fd;
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return lastSystemError();
    stream = !S_ISREG(info.st_mode) && !S_ISBLK(info.st_mode) && !S_ISDIR(info.st_mode);
    if (S_ISREG(info.st_mode) && info.st_size > 0 &&
        static_cast<std::uintmax_t>(info.st_size) < std::numeric_limits<std::size_t>::max())
        size = static_cast<std::size_t>(info.st_size);
    // A file on disk is read as any file is; only a stream's reads must not wait.
    const int flags = ::fcntl(fd, F_GETFL);
    if (!stream && (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0))
        return lastSystemError();
    return {};
}

std::error_code FileSource::read(char* into, std::size_t room, std::size_t& got)
{
    const int fd = static_cast<int>(native);
    // One read takes at most about 2 GiB on Linux.
    constexpr std::size_t kMostAtOnce = std::size_t{1} << 30;
    for (;;) {
        const ssize_t count = ::read(fd, into, room < kMostAtOnce ? room : kMostAtOnce);
        if (count > 0) {
            got = static_cast<std::size_t>(count);
            gotBytes = true;
            return {};
        }
        if (count == 0) {
            struct stat info;
            // A pipe that has had no writer since it was opened, and holds nothing an earlier
            // one left, ends before it began.
            if (stream && !gotBytes && ::fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode) &&
                !hadWriter(fd))
                return make_error_code(StreamError::noWriter);
            got = 0;
            return {};
        }
        if (errno == EINTR)
            continue;
        if (!stream || (errno != EAGAIN && errno != EWOULDBLOCK))
            return lastSystemError();
        if (const std::error_code error = waitForStream(fd, POLLIN, StreamError::noWriter))
            return error;
    }
}
