// RecoverySlot's files on POSIX systems: the XDG state folder, and flock's locks on open files.

#include "RecoverySlot.h"
#include "SystemIo.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

// Whether the path still names the file open at `fd`: a lock on a file removed meanwhile locks
// nothing anyone else looks at.
bool stillNamed(int fd, const std::string& path)
{
    struct stat open;
    struct stat named;
    return ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

} // namespace

std::error_code RecoverySlot::stateHome(std::string& path)
{
    // Relative paths in these are to be ignored.
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/') {
        path = state;
        return {};
    }
    const char* home = std::getenv("HOME");
    std::string homeFolder = home != nullptr && home[0] == '/' ? home : "";
    if (homeFolder.empty()) {
        struct passwd entry;
        struct passwd* found = nullptr;
        std::string buffer(16384, '\0');
        if (getpwuid_r(getuid(), &entry, &buffer[0], buffer.size(), &found) == 0 && found &&
            found->pw_dir[0] == '/')
            homeFolder = found->pw_dir;
    }
    if (homeFolder.empty())
        return std::make_error_code(std::errc::no_such_file_or_directory);
    path = homeFolder + "/.local/state";
    return {};
}

// Each missing folder of the path made for this user alone: the copies are the user's work.
std::error_code RecoverySlot::makeFolder(const std::string& path)
{
    for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string part = path.substr(0, end);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return lastSystemError();
        if (end == std::string::npos)
            break;
    }
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
        return lastSystemError();
    if (!S_ISDIR(info.st_mode))
        return std::make_error_code(std::errc::not_a_directory);
    return {};
}

// The lock file goes while still locked, so that no one meanwhile takes a lock on a file that
// goes.
void RecoverySlot::unlock(std::intptr_t lock, const std::string& path, bool removeLockFile)
{
    if (removeLockFile)
        ::unlink(path.c_str());
    ::close(static_cast<int>(lock));
}

// flock's lock is the open file's, which the process holds until it ends.
std::intptr_t RecoverySlot::lockFile(const std::string& path, bool make, std::error_code& error)
{
    error.clear();
    const int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | (make ? O_CREAT | O_EXCL : 0);
    const int fd = ::open(path.c_str(), flags, 0600);
    if (fd < 0) {
        if (errno != EEXIST)
            error = lastSystemError();
        return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK)
            error = lastSystemError();
    } else if (stillNamed(fd, path)) {
        return fd;
    }
    ::close(fd);
    return -1;
}

bool RecoverySlot::missing(const std::error_code& error)
{
    return error == std::errc::no_such_file_or_directory;
}

bool RecoverySlot::fileExists(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

std::error_code RecoverySlot::removeFile(const std::string& path)
{
    if (::unlink(path.c_str()) == 0 || errno == ENOENT)
        return {};
    return lastSystemError();
}

const char* RecoverySlot::noFolderReason()
{
    return "no HOME or XDG_STATE_HOME";
}
