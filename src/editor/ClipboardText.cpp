/*
 * Turns pasted Latin-1 text into UTF-8, byte by byte, for both X11 and Wayland.
 */
#include "ClipboardText.h"

std::string utf8OfLatin1(const std::string& latin1)
{
    std::string utf8;
    utf8.reserve(latin1.size() * 2);
    for (const char byte : latin1) {
        const auto c = static_cast<unsigned char>(byte);
        if (c < 0x80) {
            utf8 += byte;
        } else {
            // The top two bits lead, the low six follow: 0xE9 becomes 0xC3 0xA9.
            utf8 += static_cast<char>(0xc0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3f));
        }
    }
    return utf8;
}
