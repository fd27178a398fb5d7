// What a save checks of the document's file on disk, and its record in a recovery copy.

#include "FileStamp.h"
#include "Utf8Path.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <sstream>

// Asks the system for a file's kind, size, write time and identity, and keeps them in a value that
// can be compared or turned to text. Each early return gives back the default stamp, with found
// false and the numbers zero. The record holds the same seven fields that equality compares, so a
// stamp read back equals the one written.
FileStamp FileStamp::of(const std::string& path)
{
    FileStamp stamp;
#ifdef _WIN32
    const std::wstring name = fileSystemPath(path).wstring();
    // Opened for its attributes only, sharing everything, so that no other program is kept from
    // the file; a folder opens only with backup semantics.
    const HANDLE file = CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return stamp;
    BY_HANDLE_FILE_INFORMATION info;
    // Both queries need the open handle, so their results are kept and the handle is closed before
    // either is judged.
    const bool known = GetFileInformationByHandle(file, &info) != 0;
    const DWORD type = GetFileType(file);
    CloseHandle(file);
    if (!known)
        return stamp;
    stamp.found = true;
    stamp.folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    stamp.regular = type == FILE_TYPE_DISK && !stamp.folder;
    // Widened before the shift, which would otherwise push the high half out of 32 bits: high 1
    // and low 5 give 4294967301.
    stamp.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    stamp.modified =
        static_cast<std::int64_t>((std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                  info.ftLastWriteTime.dwLowDateTime);
    stamp.device = info.dwVolumeSerialNumber;
    stamp.fileId = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
#else
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
        return stamp;
    stamp.found = true;
    stamp.folder = S_ISDIR(info.st_mode);
    stamp.regular = S_ISREG(info.st_mode);
    stamp.size = static_cast<std::uint64_t>(info.st_size);
    // Seconds are widened before the multiplication; 2 s and 5 ns give 2000000005.
    stamp.modified =
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    stamp.device = static_cast<std::uint64_t>(info.st_dev);
    stamp.fileId = static_cast<std::uint64_t>(info.st_ino);
#endif
    return stamp;
}

// Two stamps of missing files are equal, as both hold only defaults.
bool FileStamp::operator==(const FileStamp& other) const
{
    return found == other.found && regular == other.regular && folder == other.folder &&
           size == other.size && modified == other.modified && device == other.device &&
           fileId == other.fileId;
}

std::string FileStamp::record() const
{
    std::ostringstream text;
    text << found << ' ' << regular << ' ' << folder << ' ' << size << ' ' << modified << ' '
         << device << ' ' << fileId;
    return text.str();
}

bool FileStamp::fromRecord(const std::string& text, FileStamp& stamp)
{
    std::istringstream in(text);
    FileStamp read;
    in >> read.found >> read.regular >> read.folder >> read.size >> read.modified >> read.device >>
        read.fileId;
    // Failure is tested first, because std::ws may itself set failbit on a stream already at its
    // end. Trailing white space passes; anything else after the seventh field refuses the record.
    if (in.fail() || !(in >> std::ws).eof())
        return false;
    stamp = read;
    return true;
}
