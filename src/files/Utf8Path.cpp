// The editor's UTF-8 paths as the file system's paths, and back.

#include "Utf8Path.h"

#ifdef _WIN32
#include <windows.h>

#include <algorithm>

// Converts paths between UTF-8 and the file system's form, on Windows by way of UTF-16 with a
// strict check.
bool wideText(const std::string& utf8, std::wstring& wide)
{
    wide.clear();
    // A length of zero makes MultiByteToWideChar fail, so an empty path would pass for invalid
    // text.
    if (utf8.empty())
        return true;
    const int size = static_cast<int>(std::min<std::size_t>(utf8.size(), 1 << 30));
    // This first call only counts UTF-16 units: the two bytes C3 A9 give 1.
    const int length =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
    if (length <= 0)
        return false;
    wide.resize(static_cast<std::size_t>(length));
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, &wide[0],
                               length) == length;
}
#endif

std::filesystem::path fileSystemPath(const std::string& utf8)
{
#ifdef _WIN32
    std::wstring wide;
    return wideText(utf8, wide) ? std::filesystem::path(wide) : std::filesystem::path();
#else
    return utf8;
#endif
}

std::string utf8Text(const std::filesystem::path& path)
{
#ifdef __cpp_char8_t
    const std::u8string text = path.u8string();
    // In C++20 u8string holds char8_t, so its bytes are copied across unchanged.
    return std::string(text.begin(), text.end());
#else
    return path.u8string();
#endif
}
