// The window icon's file: the working directory's, or else the one installed with the editor.

#include "IconFile.h"

#include "FileRead.h"
#include "Utf8Path.h"

#include <filesystem>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

const char kWorkingDirectoryIcon[] = "res/icon.png";

// Whether a read's error says that there is no file by that name, nor a folder on its way. Told
// by the read's own error: Wine shows a POSIX pipe to a status query as no file at all.
bool missing(const std::error_code& error)
{
#ifdef _WIN32
    return error.category() == std::system_category() &&
           (error.value() == ERROR_FILE_NOT_FOUND || error.value() == ERROR_PATH_NOT_FOUND);
#else
    return error == std::errc::no_such_file_or_directory;
#endif
}

// The running executable's own path; empty where the system does not tell it.
std::filesystem::path executablePath()
{
#ifdef _WIN32
    std::wstring name(MAX_PATH, L'\0');
    // Windows' longest path: a name cut to the buffer is tried again in a larger one.
    while (name.size() <= 32768) {
        const DWORD got = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (got == 0)
            return {};
        if (got < name.size()) {
            name.resize(got);
            return name;
        }
        name.resize(name.size() * 2);
    }
    return {};
#elif defined(__linux__)
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : path;
#else
    return {};
#endif
}

// The icon installed with the editor; empty where there is none to look for.
std::filesystem::path installedIcon()
{
    const std::filesystem::path executable = executablePath();
    if (executable.empty())
        return {};
#ifdef _WIN32
    return executable.parent_path() / L"res" / L"icon.png";
#elif defined(VELKOR_ICON_FROM_BINARY)
    return (executable.parent_path() / VELKOR_ICON_FROM_BINARY).lexically_normal();
#else
    return {};
#endif
}

} // namespace

std::error_code readIconFile(std::string& bytes)
{
    const std::error_code error = readWholeFile(kWorkingDirectoryIcon, bytes);
    if (!error || !missing(error))
        return error;
    const std::filesystem::path installed = installedIcon();
    if (installed.empty() || readWholeFile(utf8Text(installed), bytes))
        return error;
    return {};
}
