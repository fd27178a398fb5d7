// The safe save on POSIX systems.

#include "FileProgress.h"
#include "SafeSave.h"
#include "SafeSaveNames.h"
#include "SystemIo.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/xattr.h>
#endif

#include <algorithm>
#include <cerrno>
#include <string>

namespace {

// Closes on every path; a close that fails may be the first word of a failed write.
std::error_code closeFile(int fd, std::error_code error)
{
    if (::close(fd) != 0 && !error)
        error = lastSystemError();
    return error;
}

bool stopped(const FileProgress* progress)
{
    return progress != nullptr && progress->cancelled();
}

// Writes all the bytes, in slices where the progress is followed; where `mayStop`, a cancel ends
// it at the next slice.
std::error_code writeSlices(int fd, const std::string& bytes, FileProgress* progress, bool mayStop)
{
    if (progress == nullptr)
        return writeAll(fd, bytes.data(), bytes.size());
    progress->setTotal(bytes.size());
    progress->setDone(0);
    for (std::size_t done = 0; done < bytes.size();) {
        if (mayStop && progress->cancelled())
            return std::make_error_code(std::errc::operation_canceled);
        const std::size_t slice = std::min(FileProgress::kSlice, bytes.size() - done);
        if (const std::error_code error = writeAll(fd, bytes.data() + done, slice))
            return error;
        done += slice;
        progress->setDone(done);
    }
    return {};
}

// Where the file's bytes really live: the end of its chain of symbolic links, which need not exist
// yet, as a plain open would create it. `info` is filled when it exists.
std::error_code resolveLinks(const std::string& path, std::string& target, bool& exists,
                             struct stat& info)
{
    constexpr int kMaxLinks = 40; // as the kernel follows them
    target = path;
    for (int links = 0;; ++links) {
        if (::lstat(target.c_str(), &info) != 0) {
            if (errno != ENOENT)
                return lastSystemError();
            exists = false;
            return {};
        }
        if (!S_ISLNK(info.st_mode)) {
            exists = true;
            return {};
        }
        if (links == kMaxLinks)
            return std::make_error_code(std::errc::too_many_symbolic_link_levels);
        // Some links report no size (those of /proc); a full buffer may have cut the text.
        std::string link(std::max<std::size_t>(static_cast<std::size_t>(info.st_size), 255) + 1,
                         '\0');
        ssize_t length = 0;
        while ((length = ::readlink(target.c_str(), &link[0], link.size())) >= 0 &&
               static_cast<std::size_t>(length) == link.size())
            link.resize(2 * link.size());
        if (length < 0)
            return lastSystemError();
        link.resize(static_cast<std::size_t>(length));
        const std::size_t slash = target.rfind('/');
        if ((!link.empty() && link.front() == '/') || slash == std::string::npos)
            target = link;
        else
            target = target.substr(0, slash + 1) + link;
    }
}

// An access control list would not pass to a new file, and the mode bits alone would give its
// group what the list's mask gives any named user.
bool hasAccessList(const std::string& path)
{
#ifdef __linux__
    return ::getxattr(path.c_str(), "system.posix_acl_access", nullptr, 0) > 0;
#else
    (void)path;
    return false;
#endif
}

// Writes from the first byte without truncating first, so that a failure leaves as much of the
// old file as can be left; the room is reserved first, so that a full disk fails before a byte
// changes where the file system can reserve.
std::error_code writeInPlace(const std::string& target, const std::string& bytes,
                             FileProgress* progress)
{
    // Cancelled before a byte changes; once the write has begun, only its end leaves a whole file.
    if (stopped(progress))
        return std::make_error_code(std::errc::operation_canceled);
    // Without O_NONBLOCK, opening a FIFO that nobody reads would wait for a reader, the frame
    // loop with it; with it, that fails at once. A pipe, a terminal or a device keeps it, so that
    // a reader that stops reading holds up the save about a second at most.
    // Created only where it has gone meanwhile: in a sticky folder that others may write, the
    // kernel may refuse to create what is another user's file (fs.protected_regular).
    constexpr int kFlags = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    int fd = ::open(target.c_str(), kFlags);
    if (fd < 0 && errno == ENOENT)
        fd = ::open(target.c_str(), kFlags | O_CREAT, 0666);
    if (fd < 0)
        return lastSystemError();
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return closeFile(fd, lastSystemError());
    const bool regular = S_ISREG(info.st_mode);
    const int flags = ::fcntl(fd, F_GETFL);
    if (regular && (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0))
        return closeFile(fd, lastSystemError());
    const auto size = static_cast<off_t>(bytes.size());
    if (regular && size > 0) {
#ifdef __linux__
        // Unlike posix_fallocate, it leaves the size alone until the new bytes are there.
        const int reserved = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) == 0 ? 0 : errno;
#elif defined(_POSIX_ADVISORY_INFO) && _POSIX_ADVISORY_INFO > 0
        const int reserved =
            size > info.st_size ? ::posix_fallocate(fd, info.st_size, size - info.st_size) : 0;
#else
        const int reserved = 0;
#endif
        if (reserved != 0 && reserved != EOPNOTSUPP && reserved != EINVAL)
            return closeFile(fd, std::error_code(reserved, std::generic_category()));
    }
    if (const std::error_code error = writeSlices(fd, bytes, progress, false))
        return closeFile(fd, error);
    if (regular && (::ftruncate(fd, size) != 0 || ::fsync(fd) != 0))
        return closeFile(fd, lastSystemError());
    return closeFile(fd, {});
}

// Errors of making a file that a write in place may not meet: the folder takes no new entry.
bool noNewFileHere(int error)
{
    return error == EACCES || error == EPERM || error == EROFS || error == ENOSPC ||
           error == EDQUOT;
}

// A folder removed while the editor works in it (its working folder, most often) takes no file,
// and the kernel's word for that need not say so: O_TMPFILE says "Operation not permitted".
bool folderHasGone(const std::string& folder)
{
    struct stat info;
    return ::stat(folder.empty() ? "." : folder.c_str(), &info) == 0 && info.st_nlink == 0;
}

// The folder's entry for the renamed file reaches the disk too; a file system that cannot sync
// a folder says EINVAL and keeps its entries by other means.
std::error_code syncFolder(const std::string& folder)
{
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return {}; // an unreadable folder cannot be opened to sync; the rename stands
    std::error_code error;
    if (::fsync(fd) != 0 && errno != EINVAL)
        error = lastSystemError();
    return closeFile(fd, error);
}

// Makes the new file beside the target, named `temp`: private until it takes the old file's
// owner and mode, or, where there is no old file, as a plain create would make it. Locked until
// it is closed, which tells a later save that its writer is still at work.
int createTemporary(const std::string& folder, const std::string& prefix, const struct stat* old,
                    mode_t newMode, std::string& temp)
{
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        temp = folder + temporaryName(prefix);
        const int fd =
            ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, old ? 0600 : newMode);
        if (fd >= 0)
            ::flock(fd, LOCK_EX); // a new file: nobody else has it yet
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// The new file with no name at all until it is complete, where the file system can make one
// (and /proc can name it later): a save killed meanwhile leaves nothing behind. -1 with errno 0
// where it cannot. Made and locked as createTemporary makes its file.
int createUnnamed(const std::string& folder, const struct stat* old, mode_t newMode)
{
#ifdef O_TMPFILE
    if (::access("/proc/self/fd", X_OK) == 0) {
        const int fd = ::open(folder.empty() ? "." : folder.c_str(),
                              O_TMPFILE | O_WRONLY | O_CLOEXEC, old ? 0600 : newMode);
        if (fd >= 0)
            ::flock(fd, LOCK_EX);
        // Refused by a file system, or a kernel, without such files.
        if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
            return fd;
    }
#else
    (void)folder;
    (void)old;
    (void)newMode;
#endif
    errno = 0;
    return -1;
}

// Names the unnamed file `fd` beside the target, as late as can be: just before the rename.
bool nameUnnamed(int fd, const std::string& folder, const std::string& prefix, std::string& temp)
{
#ifdef O_TMPFILE
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        temp = folder + temporaryName(prefix);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno != EEXIST)
            return false;
    }
#else
    (void)fd;
    (void)folder;
    (void)prefix;
    (void)temp;
#endif
    errno = EEXIST;
    return false;
}

// Removes the temporary files that killed saves of this target left in its folder: those of the
// editor's naming whose writer has gone, as the lock it held to its end tells. Anything else,
// or what cannot be told (a file this user may not open), stays.
void removeLeftovers(const std::string& folder, const std::string& prefix)
{
    DIR* listing = ::opendir(folder.empty() ? "." : folder.c_str());
    if (listing == nullptr)
        return;
    while (const dirent* entry = ::readdir(listing)) {
        if (!isTemporaryName(std::string(entry->d_name), prefix))
            continue;
        const std::string path = folder + entry->d_name;
        // Not a link to follow, nor a pipe to wait on.
        const int fd =
            ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat opened;
        struct stat named;
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.c_str(), &named) == 0 &&
            named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
            ::unlink(path.c_str());
        ::close(fd);
    }
    ::closedir(listing);
}

// Owner first: a change of owner clears the set-user-ID and set-group-ID bits. `kept` is false
// where the owner or the group cannot be given (a file of another user, a group the user is not
// in): then the file is to be written in place.
std::error_code takeOwnerAndMode(int fd, const struct stat& old, bool& kept)
{
    struct stat now;
    if (::fstat(fd, &now) != 0)
        return lastSystemError();
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
        ::fchown(fd, old.st_uid, old.st_gid) != 0) {
        kept = false;
        return errno == EPERM ? std::error_code() : lastSystemError();
    }
    if (::fchmod(fd, old.st_mode & 07777) != 0)
        return lastSystemError();
    return {};
}

#ifdef __linux__
// The list of names, or a value, that `get` gives into a buffer it is asked to fill, which may
// grow meanwhile; false with errno where it fails.
template <class Get> bool readAttribute(std::string& into, Get get)
{
    for (;;) {
        const ssize_t size = get(nullptr, 0);
        if (size < 0)
            return false;
        into.resize(static_cast<std::size_t>(size));
        const ssize_t got = get(size > 0 ? &into[0] : nullptr, into.size());
        if (got >= 0) {
            into.resize(static_cast<std::size_t>(got));
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
}
#endif

// Gives the new file the extended attributes of the old one at `target` (security labels, a
// download's origin, a backup tool's marks): each name listxattr shows this process. False where
// one cannot be read or given: then the file is to be written in place.
bool takeAttributes(int fd, const std::string& target)
{
#ifdef __linux__
    std::string names;
    if (!readAttribute(names, [&target](char* list, std::size_t size) {
            return ::listxattr(target.c_str(), list, size);
        }))
        return errno == ENOTSUP; // a file system without them
    for (std::size_t at = 0; at < names.size();) {
        const std::size_t end = std::min(names.find('\0', at), names.size());
        const std::string name = names.substr(at, end - at);
        at = end + 1;
        std::string value;
        if (!readAttribute(value, [&target, &name](char* data, std::size_t size) {
                return ::getxattr(target.c_str(), name.c_str(), data, size);
            })) {
            if (errno == ENODATA)
                continue; // removed meanwhile
            return false;
        }
        if (::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0)
            return false;
    }
#else
    (void)fd;
    (void)target;
#endif
    return true;
}

} // namespace

std::error_code saveFileSafely(const std::string& path, const std::string& bytes,
                               FileProgress* progress, bool ownerOnly)
{
    if (path.empty())
        return std::make_error_code(std::errc::no_such_file_or_directory);
    std::string target;
    bool exists = false;
    struct stat old;
    if (const std::error_code error = resolveLinks(path, target, exists, old))
        return error;
    // A link whose text names no file the kernel still opens (/dev/stdout, a /proc link to a
    // pipe or to a deleted file) is written through, as a plain open would.
    if (!exists && target != path && ::stat(path.c_str(), &old) == 0)
        return writeInPlace(path, bytes, progress);
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string prefix = temporaryPrefix(target.substr(folder.size()));
    if (!exists || S_ISREG(old.st_mode))
        removeLeftovers(folder, prefix);
    if (exists && (!S_ISREG(old.st_mode) || old.st_nlink > 1 || hasAccessList(target)))
        return writeInPlace(target, bytes, progress);
    // A file the process may not write stays refused, as a plain open would refuse it, though
    // the folder would take its replacement.
    if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        return lastSystemError();

    std::string temp;
    const struct stat* oldFile = exists ? &old : nullptr;
    const mode_t newMode = ownerOnly ? 0600 : 0666;
    int fd = createUnnamed(folder, oldFile, newMode);
    const bool unnamed = fd >= 0;
    if (!unnamed && errno == 0)
        fd = createTemporary(folder, prefix, oldFile, newMode, temp);
    if (fd < 0) {
        const std::error_code error = lastSystemError();
        if (exists && noNewFileHere(error.value()))
            return writeInPlace(target, bytes, progress);
        return folderHasGone(folder) ? make_error_code(StreamError::folderGone) : error;
    }
    // What the new file cannot be given, it keeps by a write in place.
    bool kept = true;
    std::error_code error = exists ? takeOwnerAndMode(fd, old, kept) : std::error_code();
    if (!error && kept && exists)
        kept = takeAttributes(fd, target);
    if (!error && !kept) {
        ::close(fd);
        if (!temp.empty())
            ::unlink(temp.c_str());
        return writeInPlace(target, bytes, progress);
    }
    if (!error)
        error = writeSlices(fd, bytes, progress, true);
    if (!error && ::fsync(fd) != 0)
        error = lastSystemError();
    // Until the rename the old file stands.
    if (!error && stopped(progress))
        error = std::make_error_code(std::errc::operation_canceled);
    if (!error && unnamed && !nameUnnamed(fd, folder, prefix, temp)) {
        error = closeFile(fd, lastSystemError());
        // A folder that takes no new entry, though it took the new file.
        if (exists && noNewFileHere(error.value()))
            return writeInPlace(target, bytes, progress);
        return error;
    }
    // The file stays locked until it has the target's name.
    const bool renamed = !error && ::rename(temp.c_str(), target.c_str()) == 0;
    if (!error && !renamed)
        error = lastSystemError();
    error = closeFile(fd, error);
    if (!renamed) {
        if (!temp.empty())
            ::unlink(temp.c_str());
        // A file mounted over (a container's bind mount) cannot be renamed onto.
        if (exists && error == std::errc::device_or_resource_busy)
            return writeInPlace(target, bytes, progress);
        return error;
    }
    return error ? error : syncFolder(folder);
}
