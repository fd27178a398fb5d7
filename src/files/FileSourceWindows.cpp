// A file opened for reading without waiting on another program: Windows.

#include "FileSource.h"
#include "SystemIo.h"
#include "Utf8Path.h"

#include <windows.h>

#include <algorithm>
#include <limits>

namespace {

HANDLE handleOf(std::intptr_t native)
{
    return reinterpret_cast<HANDLE>(native);
}

// How long a pipe may stay silent before the load gives up on it, and how often it is looked at
// meanwhile: a read from a pipe would wait for its writer.
constexpr DWORD kSilenceMs = 1000;
constexpr DWORD kLookEveryMs = 10;

} // namespace

FileSource::~FileSource()
{
    if (handleOf(native) != INVALID_HANDLE_VALUE)
        CloseHandle(handleOf(native));
}

std::error_code FileSource::open(const std::string& path)
{
    const HANDLE file = CreateFileW(fileSystemPath(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return lastSystemError();
    native = reinterpret_cast<std::intptr_t>(file);
    switch (GetFileType(file)) {
    case FILE_TYPE_DISK: {
        LARGE_INTEGER length;
        if (GetFileSizeEx(file, &length) && length.QuadPart > 0 &&
            static_cast<unsigned long long>(length.QuadPart) <
                std::numeric_limits<std::size_t>::max())
            size = static_cast<std::size_t>(length.QuadPart);
        return {};
    }
    case FILE_TYPE_PIPE:
        stream = true;
        return {};
    default:
        // A console or a serial port (CON, COM1) would wait for someone to type or send.
        return std::error_code(ERROR_NOT_SUPPORTED, std::system_category());
    }
}

std::error_code FileSource::read(char* into, std::size_t room, std::size_t& got)
{
    const HANDLE file = handleOf(native);
    constexpr std::size_t kMostAtOnce = std::size_t{1} << 30; // ReadFile takes a DWORD
    DWORD wanted = static_cast<DWORD>(std::min(room, kMostAtOnce));
    for (DWORD waited = 0; stream; waited += kLookEveryMs) {
        DWORD available = 0;
        if (!PeekNamedPipe(file, nullptr, 0, nullptr, &available, nullptr)) {
            if (GetLastError() != ERROR_BROKEN_PIPE)
                return lastSystemError();
            got = 0; // the writer has gone, and all it wrote has been read
            return {};
        }
        if (available > 0) {
            wanted = std::min(wanted, available);
            break;
        }
        if (waited >= kSilenceMs)
            return make_error_code(StreamError::noWriter);
        Sleep(kLookEveryMs);
    }
    DWORD count = 0;
    if (!ReadFile(file, into, wanted, &count, nullptr)) {
        if (stream && GetLastError() == ERROR_BROKEN_PIPE) {
            got = 0;
            return {};
        }
        return lastSystemError();
    }
    got = count;
    return {};
}
