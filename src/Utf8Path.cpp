/*
 * Converts between UTF-8 std::string text and std::filesystem::path in both directions, so that on
 * Windows the bytes are never read in the active code page.
 */
#include "Utf8Path.h"

std::filesystem::path fileSystemPath(const std::string& utf8)
{
#if defined(_WIN32) && defined(__cpp_char8_t)
    return std::u8string(utf8.begin(), utf8.end());
#elif defined(_WIN32)
    return std::filesystem::u8path(utf8);
#else
    return utf8;
#endif
}

std::string utf8Text(const std::filesystem::path& path)
{
#ifdef __cpp_char8_t
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
#else
    return path.u8string();
#endif
}
