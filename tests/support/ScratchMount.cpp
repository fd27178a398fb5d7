// Test support (Linux): a small tmpfs, or a file mounted over another, of a test's own.

#include "ScratchMount.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace {

// Reads errno, so call it straight after the failed system call, before anything else can
// overwrite it.
std::string failure(const char* what)
{
    return std::string(what) + " is not allowed here: " + std::strerror(errno);
}

} // namespace

ScratchMount ScratchMount::tmpfs(const std::string& folder, std::size_t bytes, std::size_t inodes)
{
    ScratchMount made;
    if (::mkdir(folder.c_str(), 0755) != 0)
        throw std::system_error(errno, std::generic_category(), "mkdir " + folder);
    made.madeFolder = true;
    std::string options = "size=" + std::to_string(bytes);
    // With 1048576 bytes and 16 inodes the options read "size=1048576,nr_inodes=16"; with 0 inodes
    // the second part is left out.
    if (inodes > 0)
        options += ",nr_inodes=" + std::to_string(inodes);
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0)
        made.target = folder;
    else
        made.reason = failure("mounting a tmpfs");
    // The destructor returns early when target is empty, so the folder of a refused mount has to
    // be removed here.
    if (!made.mounted())
        ::rmdir(folder.c_str());
    return made;
}

ScratchMount ScratchMount::bind(const std::string& source, const std::string& target)
{
    ScratchMount made;
    // madeFolder stays false, so the destructor unmounts but leaves the caller's target in place.
    if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0)
        made.target = target;
    else
        made.reason = failure("a bind mount");
    return made;
}

ScratchMount::ScratchMount(ScratchMount&& other) noexcept
    : target(std::move(other.target)), reason(std::move(other.reason)), madeFolder(other.madeFolder)
{
    // A moved-from string may still hold text; clearing it keeps the other object's destructor
    // from unmounting what this one now owns.
    other.target.clear();
    other.madeFolder = false;
}

ScratchMount::~ScratchMount()
{
    if (target.empty())
        return;
    // Detached, so that a file a failed test left open does not keep the mount.
    ::umount2(target.c_str(), MNT_DETACH);
    if (madeFolder)
        ::rmdir(target.c_str());
}

void ScratchMount::fill(std::size_t bytes)
{
    const std::string filler = target + "/filler";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), "open " + filler);
    const std::vector<char> chunk(1 << 16, 'f');
    off_t size = 0;
    for (ssize_t written = 0; (written = ::write(fd, chunk.data(), chunk.size())) > 0;)
        size += written;
    // Saved before sysconf and ftruncate can change it; only ENOSPC counts as full below.
    const int full = errno;
    const long page = ::sysconf(_SC_PAGESIZE);
    // With 4096-byte pages, 5000 bytes become 8192 and 0 stays 0.
    const off_t freed = static_cast<off_t>((bytes + page - 1) / page * page);
    const bool shrunk = full == ENOSPC && freed <= size && ::ftruncate(fd, size - freed) == 0;
    ::close(fd);
    if (!shrunk)
        throw std::runtime_error("cannot fill the tmpfs at " + target);
}

void ScratchMount::useUpInodes()
{
    // O_EXCL makes an existing name an error other than ENOSPC, so a second call on the same mount
    // throws at "inode-0".
    for (int i = 0;; ++i) {
        const std::string name = target + "/inode-" + std::to_string(i);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno != ENOSPC)
                throw std::system_error(errno, std::generic_category(), "open " + name);
            return;
        }
        ::close(fd);
    }
}

void ScratchMount::makeReadOnly()
{
    // MS_REMOUNT changes the mount already at target, so source and type are null. A file still
    // open for writing makes it fail with EBUSY.
    if (::mount(nullptr, target.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        throw std::system_error(errno, std::generic_category(), "remount read-only " + target);
}
