// Recovery copies' places in the state folder, and the locks that tell whose they are.

#include "RecoverySlot.h"
#include "SafeSave.h"
#include "SystemIo.h"
#include "Utf8Path.h"

#ifdef _WIN32
#include <shlobj.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <random>
#include <set>
#include <utility>

namespace fs = std::filesystem;

namespace {

constexpr char kCopyEnding[] = ".copy";
constexpr char kLockEnding[] = ".lock";
constexpr std::size_t kIdLength = 16;
constexpr int kCreateAttempts = 16;

std::string newId()
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::random_device random;
    std::uniform_int_distribution<int> digit(0, 15);
    std::string id;
    for (std::size_t i = 0; i < kIdLength; ++i)
        id += kDigits[digit(random)];
    return id;
}

// The id of a slot's file name, or empty for a name no slot has.
std::string slotId(const std::string& name)
{
    for (const char* ending : {kCopyEnding, kLockEnding}) {
        const std::string end = ending;
        if (name.size() == kIdLength + end.size() &&
            name.compare(kIdLength, end.size(), end) == 0 &&
            name.find_first_not_of("0123456789abcdef") >= kIdLength)
            return name.substr(0, kIdLength);
    }
    return "";
}

#ifdef _WIN32

std::wstring wide(const std::string& utf8)
{
    return fileSystemPath(utf8).wstring();
}

std::error_code stateHome(std::string& path)
{
    std::wstring value = environmentText(L"LOCALAPPDATA");
    if (value.empty()) {
        value.assign(MAX_PATH, L'\0');
        const HRESULT found =
            SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, &value[0]);
        if (FAILED(found))
            return std::error_code(ERROR_PATH_NOT_FOUND, std::system_category());
        value.resize(value.find(L'\0'));
    }
    path = utf8Text(fs::path(value));
    return {};
}

std::error_code makeFolder(const std::string& path)
{
    std::error_code error;
    fs::create_directories(fileSystemPath(path), error);
    return error;
}

void closeLock(std::intptr_t lock)
{
    CloseHandle(reinterpret_cast<HANDLE>(lock));
}

// Another program's handle keeps a lock file from going; it goes with the next that can.
void removeLockFile(const std::string& path)
{
    DeleteFileW(wide(path).c_str());
}

// Opens the lock file (making it, where `make`) and locks it. -1 where it cannot be had; `error`
// is then empty where another process holds it, or took it away meanwhile.
std::intptr_t lockFile(const std::string& path, bool make, std::error_code& error)
{
    // Without FILE_SHARE_DELETE: no one removes a lock file that someone holds open.
    const HANDLE file = CreateFileW(
        wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
        nullptr, make ? CREATE_NEW : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    OVERLAPPED start{};
    if (file != INVALID_HANDLE_VALUE &&
        LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &start))
        return reinterpret_cast<std::intptr_t>(file);
    const DWORD code = GetLastError();
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    const bool taken = code == ERROR_LOCK_VIOLATION || code == ERROR_SHARING_VIOLATION ||
                       code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
    error =
        taken ? std::error_code() : std::error_code(static_cast<int>(code), std::system_category());
    return -1;
}

bool missing(const std::error_code& error)
{
    return error.value() == ERROR_FILE_NOT_FOUND && error.category() == std::system_category();
}

bool fileExists(const std::string& path)
{
    return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::error_code removeFile(const std::string& path)
{
    if (DeleteFileW(wide(path).c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND)
        return {};
    return lastSystemError();
}

#else // POSIX

std::error_code stateHome(std::string& path)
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
std::error_code makeFolder(const std::string& path)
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

void closeLock(std::intptr_t lock)
{
    ::close(static_cast<int>(lock));
}

void removeLockFile(const std::string& path)
{
    ::unlink(path.c_str());
}

// Whether the path still names the file open at `fd`: a lock on a file removed meanwhile locks
// nothing anyone else looks at.
bool stillNamed(int fd, const std::string& path)
{
    struct stat open;
    struct stat named;
    return ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// As on Windows; flock's lock is the open file's, which the process holds until it ends.
std::intptr_t lockFile(const std::string& path, bool make, std::error_code& error)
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

bool missing(const std::error_code& error)
{
    return error == std::errc::no_such_file_or_directory;
}

bool fileExists(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

std::error_code removeFile(const std::string& path)
{
    if (::unlink(path.c_str()) == 0 || errno == ENOENT)
        return {};
    return lastSystemError();
}

#endif

} // namespace

RecoverySlot::~RecoverySlot()
{
    release();
}

RecoverySlot::RecoverySlot(RecoverySlot&& other) noexcept
    : base(std::move(other.base)), lock(std::exchange(other.lock, kNone))
{
}

RecoverySlot& RecoverySlot::operator=(RecoverySlot&& other) noexcept
{
    if (this != &other) {
        release();
        base = std::move(other.base);
        lock = std::exchange(other.lock, kNone);
    }
    return *this;
}

std::error_code RecoverySlot::folder(std::string& path)
{
    std::string home;
    if (const std::error_code error = stateHome(home))
        return error;
    path = utf8Text(fileSystemPath(home) / "VelkorGameEngine" / "recovery");
    return {};
}

std::error_code RecoverySlot::create(RecoverySlot& slot)
{
    std::string where;
    if (std::error_code error = folder(where); error || (error = makeFolder(where)))
        return error;
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        RecoverySlot made;
        made.base = utf8Text(fileSystemPath(where) / newId());
        std::error_code error;
        made.lock = lockFile(made.lockPath(), true, error);
        if (made.held()) {
            slot = std::move(made);
            return {};
        }
        // Else another editor's id, or a lock taken in the moment between making and locking.
        if (error)
            return error;
    }
    return std::make_error_code(std::errc::file_exists);
}

bool RecoverySlot::claim(const std::string& slotBase)
{
    base = slotBase;
    std::error_code error;
    lock = lockFile(lockPath(), false, error);
    // A copy whose lock file has gone (removed by hand) is its editor's no more.
    if (!held() && missing(error) && copyExists())
        lock = lockFile(lockPath(), true, error);
    return held();
}

std::vector<std::string> RecoverySlot::findLeft(std::error_code& error)
{
    std::vector<std::string> left;
    std::string where;
    if ((error = folder(where)))
        return left;
    std::set<std::string> ids;
    const fs::path place = fileSystemPath(where);
    for (fs::directory_iterator it(place, error), end; !error && it != end; it.increment(error)) {
        const std::string id = slotId(utf8Text(it->path().filename()));
        if (!id.empty())
            ids.insert(id);
    }
    if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory)
        error.clear(); // nothing was ever kept there
    for (const std::string& id : ids) {
        RecoverySlot slot;
        if (!slot.claim(utf8Text(place / id)))
            continue;
        if (slot.copyExists())
            left.push_back(slot.base);
        // The release lets the lock go, and removes a lock file left alone.
    }
    return left;
}

bool RecoverySlot::copyExists() const
{
    return fileExists(copyPath());
}

std::error_code RecoverySlot::writeCopy(const std::string& file) const
{
    // Later writes keep the mode of the file they replace.
    return saveFileSafely(copyPath(), file, true);
}

std::error_code RecoverySlot::remove()
{
    if (!held())
        return {};
    if (const std::error_code error = removeFile(copyPath()))
        return error;
    release();
    return {};
}

void RecoverySlot::release()
{
    if (!held())
        return;
    const bool lone = !copyExists();
#ifndef _WIN32
    // Removed while still locked, so that no one meanwhile takes a lock on a file that goes.
    if (lone)
        removeLockFile(lockPath());
#endif
    closeLock(std::exchange(lock, kNone));
#ifdef _WIN32
    if (lone)
        removeLockFile(lockPath());
#endif
}
