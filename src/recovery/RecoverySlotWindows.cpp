// RecoverySlot's files on Windows: the state folder under the local application data, and locks
// on open handles.

#include "RecoverySlot.h"
#include "SystemIo.h"
#include "Utf8Path.h"

#include <shlobj.h>
#include <windows.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The W calls take UTF-16, while the class keeps its paths in UTF-8.
std::wstring wide(const std::string& utf8)
{
    return fileSystemPath(utf8).wstring();
}

} // namespace

std::error_code RecoverySlot::stateHome(std::string& path)
{
    std::wstring value = environmentText(L"LOCALAPPDATA");
    if (value.empty()) {
        value.assign(MAX_PATH, L'\0');
        const HRESULT found =
            SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, &value[0]);
        if (FAILED(found))
            return std::error_code(ERROR_PATH_NOT_FOUND, std::system_category());
        // The call fills in a zero-ended path, so the rest of the MAX_PATH buffer is cut off at
        // the first zero.
        value.resize(value.find(L'\0'));
    }
    path = utf8Text(fs::path(value));
    return {};
}

std::error_code RecoverySlot::makeFolder(const std::string& path)
{
    std::error_code error;
    // A folder that is already there is no error, so create() can call this each time.
    fs::create_directories(fileSystemPath(path), error);
    return error;
}

// The lock file goes once closed; another program's handle keeps it from going, and then it goes
// with the next that can.
void RecoverySlot::unlock(std::intptr_t lock, const std::string& path, bool removeLockFile)
{
    // Closed first: the handle does not share deletion, so DeleteFileW would fail while it is
    // open.
    CloseHandle(reinterpret_cast<HANDLE>(lock));
    if (removeLockFile)
        DeleteFileW(wide(path).c_str());
}

std::intptr_t RecoverySlot::lockFile(const std::string& path, bool make, std::error_code& error)
{
    // Without FILE_SHARE_DELETE: no one removes a lock file that someone holds open.
    const HANDLE file = CreateFileW(
        wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
        nullptr, make ? CREATE_NEW : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Each editor locks the same single byte, at offset 0, so that two of them collide; the byte
    // need not exist, so the file can stay empty.
    OVERLAPPED start{};
    if (file != INVALID_HANDLE_VALUE &&
        LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &start))
        return reinterpret_cast<std::intptr_t>(file);
    // Read before CloseHandle, which may set another code.
    const DWORD code = GetLastError();
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    const bool taken = code == ERROR_LOCK_VIOLATION || code == ERROR_SHARING_VIOLATION ||
                       code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
    // An empty error lets create() try another id, and keeps claim() from making the lock file
    // anew.
    error =
        taken ? std::error_code() : std::error_code(static_cast<int>(code), std::system_category());
    return -1;
}

bool RecoverySlot::missing(const std::error_code& error)
{
    // Compares the raw code in the category lockFile() gives its errors; claim() makes a new lock
    // file only on this answer.
    return error.value() == ERROR_FILE_NOT_FOUND && error.category() == std::system_category();
}

bool RecoverySlot::fileExists(const std::string& path)
{
    return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::error_code RecoverySlot::removeFile(const std::string& path)
{
    // A copy already gone counts as removed, so that remove() goes on to release the slot.
    if (DeleteFileW(wide(path).c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND)
        return {};
    return lastSystemError();
}

const char* RecoverySlot::noFolderReason()
{
    return "no LOCALAPPDATA";
}
