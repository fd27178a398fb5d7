// The safe save on Windows.

#include "FileProgress.h"
#include "SafeSave.h"
#include "SafeSaveNames.h"
#include "SystemIo.h"
#include "Utf8Path.h"

#include <windows.h>

#include <algorithm>
#include <string>

namespace {

std::error_code closeFile(HANDLE file, std::error_code error)
{
    if (!CloseHandle(file) && !error)
        error = lastSystemError();
    return error;
}

bool stopped(const FileProgress* progress)
{
    return progress != nullptr && progress->cancelled();
}

// Writes all the bytes, telling the progress how far it has come; where `mayStop`, a cancel ends
// it at the next slice, with ERROR_CANCELLED as the last error.
bool writeAll(HANDLE file, const std::string& bytes, FileProgress* progress, bool mayStop)
{
    // WriteFile takes a DWORD; a followed write goes in slices.
    const std::size_t chunk = progress != nullptr ? FileProgress::kSlice : std::size_t{1} << 30;
    if (progress != nullptr) {
        progress->setTotal(bytes.size());
        progress->setDone(0);
    }
    for (std::size_t done = 0; done < bytes.size();) {
        if (mayStop && stopped(progress)) {
            SetLastError(ERROR_CANCELLED);
            return false;
        }
        DWORD written = 0;
        const auto part = static_cast<DWORD>(std::min(chunk, bytes.size() - done));
        if (!WriteFile(file, bytes.data() + done, part, &written, nullptr))
            return false;
        done += written;
        if (progress != nullptr)
            progress->setDone(done);
    }
    return true;
}

std::error_code cancelled()
{
    return std::make_error_code(std::errc::operation_canceled);
}

// What is there now: whether it exists, whether it is one plain file of one name, its
// attributes, and the path of the file behind a symbolic link.
struct Existing {
    bool exists = false;
    bool replaceable = false;
    DWORD attributes = 0;
    std::wstring target;
};

std::error_code inspect(const std::wstring& path, Existing& found)
{
    found.target = path;
    const HANDLE file =
        CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND ? std::error_code() : lastSystemError();
    found.exists = true;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info)) {
        found.attributes = info.dwFileAttributes;
        found.replaceable =
            info.nNumberOfLinks == 1 && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    }
    const DWORD own = GetFileAttributesW(path.c_str());
    if (own != INVALID_FILE_ATTRIBUTES && (own & FILE_ATTRIBUTE_REPARSE_POINT)) {
        std::wstring final(MAX_PATH, L'\0');
        DWORD length =
            GetFinalPathNameByHandleW(file, &final[0], static_cast<DWORD>(final.size()), 0);
        if (length >= final.size()) {
            final.resize(length);
            length =
                GetFinalPathNameByHandleW(file, &final[0], static_cast<DWORD>(final.size()), 0);
        }
        if (length == 0 || length >= final.size())
            return closeFile(file, lastSystemError());
        final.resize(length);
        found.target = final;
    }
    return closeFile(file, {});
}

std::error_code writeInPlace(const std::wstring& target, const std::string& bytes,
                             FileProgress* progress)
{
    // Cancelled before a byte changes; once the write has begun, only its end leaves a whole file.
    if (stopped(progress))
        return cancelled();
    const HANDLE file =
        CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return lastSystemError();
    const bool disk = GetFileType(file) == FILE_TYPE_DISK;
    LARGE_INTEGER size;
    size.QuadPart = static_cast<LONGLONG>(bytes.size());
    LARGE_INTEGER oldSize;
    if (disk && GetFileSizeEx(file, &oldSize)) {
        // An allocation below the file's size would cut it: reserve the larger of the two.
        FILE_ALLOCATION_INFO room;
        room.AllocationSize.QuadPart = std::max(size.QuadPart, oldSize.QuadPart);
        if (!SetFileInformationByHandle(file, FileAllocationInfo, &room, sizeof room) &&
            GetLastError() == ERROR_DISK_FULL)
            return closeFile(file, lastSystemError());
    }
    if (!writeAll(file, bytes, progress, false))
        return closeFile(file, lastSystemError());
    if (disk && (!SetFilePointerEx(file, size, nullptr, FILE_BEGIN) || !SetEndOfFile(file) ||
                 !FlushFileBuffers(file)))
        return closeFile(file, lastSystemError());
    return closeFile(file, {});
}

// Removes the temporary files that killed saves of this target left in its folder: those of the
// editor's naming that no writer holds open any more. A writer shares its file with no one, so
// that the removal of one still at work is refused.
void removeLeftovers(const std::wstring& folder, const std::wstring& prefix)
{
    WIN32_FIND_DATAW entry;
    const HANDLE search = FindFirstFileW((folder + prefix + L"*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        constexpr DWORD kNotAFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
        if (!(entry.dwFileAttributes & kNotAFile) &&
            isTemporaryName(std::wstring(entry.cFileName), prefix))
            DeleteFileW((folder + entry.cFileName).c_str());
    } while (FindNextFileW(search, &entry));
    FindClose(search);
}

bool noNewFileHere(DWORD error)
{
    return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT || error == ERROR_DISK_FULL;
}

// A rename that another program's open handle, or a read-only mark, refuses, or a replace that
// could not take the old file's name from it.
bool renameRefused(DWORD error)
{
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
           error == ERROR_UNABLE_TO_REMOVE_REPLACED;
}

// The path from the drive's root: Wine's ReplaceFileW takes no other (ERROR_DIRECTORY).
std::wstring fullPath(const std::wstring& path)
{
    std::wstring full(MAX_PATH, L'\0');
    DWORD length =
        GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), &full[0], nullptr);
    if (length >= full.size()) {
        full.resize(length);
        length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), &full[0], nullptr);
    }
    if (length == 0 || length >= full.size())
        return path;
    full.resize(length);
    return full;
}

// Gives the new file `temp` the name `target`. Over an old file, ReplaceFileW gives the new one
// what the old one had beside its bytes: its attributes, its access control list, its alternate
// data streams, its creation time. Where it cannot move the new file in, a plain rename still
// may: a file system that knows no such merge (ERROR_NOT_SUPPORTED, ERROR_INVALID_PARAMETER) or
// a rename that failed after the merge, which the new file then carries. False, with the
// system's last error, where neither could.
bool putInPlace(const std::wstring& temp, const std::wstring& target, bool overFile)
{
    if (overFile && ReplaceFileW(fullPath(target).c_str(), fullPath(temp).c_str(), nullptr, 0,
                                 nullptr, nullptr))
        return true;
    const DWORD code = overFile ? GetLastError() : 0;
    if (overFile && code != ERROR_UNABLE_TO_MOVE_REPLACEMENT &&
        code != ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 && code != ERROR_NOT_SUPPORTED &&
        code != ERROR_INVALID_PARAMETER && code != ERROR_INVALID_FUNCTION)
        return false; // the old file stands whole: ERROR_UNABLE_TO_REMOVE_REPLACED, a share
    return MoveFileExW(temp.c_str(), target.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

} // namespace

// A new file takes its folder's access list: in the user's own folders, the user's alone.
std::error_code saveFileSafely(const std::string& path, const std::string& bytes,
                               FileProgress* progress, bool)
{
    std::wstring wide;
    if (!wideText(path, wide))
        return std::error_code(ERROR_NO_UNICODE_TRANSLATION, std::system_category());
    if (wide.empty())
        return std::error_code(ERROR_FILE_NOT_FOUND, std::system_category());
    Existing found;
    if (const std::error_code error = inspect(wide, found))
        return error;
    const std::wstring& target = found.target;
    std::size_t folderEnd = target.find_last_of(L"\\/");
    folderEnd = folderEnd != std::wstring::npos           ? folderEnd + 1
                : target.size() >= 2 && target[1] == L':' ? 2 // "C:name"
                                                          : 0;
    const std::wstring folder = target.substr(0, folderEnd);
    const std::wstring prefix = temporaryPrefix(target.substr(folderEnd));
    // Only a file on disk has leftovers beside it (not a device, nor a pipe).
    if (!found.exists || found.attributes != 0)
        removeLeftovers(folder, prefix);
    if (found.exists && !found.replaceable)
        return writeInPlace(target, bytes, progress);
    // Refused as an open for writing refuses it; not every rename onto it is (Wine's is not).
    if (found.exists && (found.attributes & FILE_ATTRIBUTE_READONLY))
        return std::error_code(ERROR_ACCESS_DENIED, std::system_category());

    // The new file carries the old one's marks.
    constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    const DWORD attributes =
        (found.attributes & kKept) ? found.attributes & kKept : FILE_ATTRIBUTE_NORMAL;
    std::wstring temp;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < kTemporaryNameAttempts && file == INVALID_HANDLE_VALUE;
         ++attempt) {
        temp = folder + temporaryName(prefix);
        file =
            CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS &&
            GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    if (file == INVALID_HANDLE_VALUE) {
        if (found.exists && noNewFileHere(GetLastError()))
            return writeInPlace(target, bytes, progress);
        return lastSystemError();
    }
    std::error_code error;
    if (!writeAll(file, bytes, progress, true) || !FlushFileBuffers(file))
        error = GetLastError() == ERROR_CANCELLED ? cancelled() : lastSystemError();
    // Until the rename the old file stands.
    if (!error && stopped(progress))
        error = cancelled();
    error = closeFile(file, error);
    if (!error && !putInPlace(temp, target, found.exists))
        error = lastSystemError();
    if (error) {
        const DWORD code = static_cast<DWORD>(error.value());
        DeleteFileW(temp.c_str());
        if (found.exists && error != std::errc::operation_canceled && renameRefused(code))
            return writeInPlace(target, bytes, progress);
        return error;
    }
    return {};
}
