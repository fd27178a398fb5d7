// A document's file format as the text field sees it: byte order mark, line ends, what it can hold.

#include "TextFormat.h"

#include <imgui.h>

#include <algorithm>
#include <string_view>

namespace {

constexpr char kByteOrderMark[] = "\xef\xbb\xbf";
constexpr std::size_t kByteOrderMarkSize = sizeof kByteOrderMark - 1;
constexpr std::size_t kFieldText = TextFormat::kFieldCapacity - 1;

// What a scan of a document's text found that decides how the field can hold it.
struct Scan {
    std::size_t firstInvalid = std::string::npos; // offset of the first byte that is not UTF-8
    bool beyondBasicPlane = false;
    std::size_t crlfPairs = 0;
    std::size_t loneLineFeeds = 0;
    std::size_t loneCarriageReturns = 0;
};

// Strict UTF-8: shortest forms only, no surrogates, nothing past U+10FFFF.
std::size_t utf8Length(const unsigned char* p, const unsigned char* end, bool& beyondBasicPlane)
{
    const unsigned lead = *p;
    if (lead < 0x80)
        return 1;
    if (lead < 0xc2 || lead > 0xf4)
        return 0;
    const std::size_t length = lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
    if (static_cast<std::size_t>(end - p) < length)
        return 0;
    unsigned codePoint = lead & (0x7f >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((p[i] & 0xc0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (p[i] & 0x3f);
    }
    const bool overlong =
        (length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000);
    const bool surrogate = codePoint >= 0xd800 && codePoint <= 0xdfff;
    if (overlong || surrogate || codePoint > 0x10ffff)
        return 0;
    beyondBasicPlane = beyondBasicPlane || codePoint > 0xffff;
    return length;
}

Scan scan(const std::string& text, std::size_t from)
{
    Scan found;
    const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = begin + text.size();
    for (const unsigned char* p = begin + from; p < end;) {
        if (*p == '\r') {
            const bool pair = p + 1 < end && p[1] == '\n';
            ++(pair ? found.crlfPairs : found.loneCarriageReturns);
            p += pair ? 2 : 1;
            continue;
        }
        if (*p == '\n')
            ++found.loneLineFeeds;
        std::size_t length = utf8Length(p, end, found.beyondBasicPlane);
        if (length == 0) {
            if (found.firstInvalid == std::string::npos)
                found.firstInvalid = static_cast<std::size_t>(p - begin);
            length = 1;
        }
        p += length;
    }
    return found;
}

std::string withoutCarriageReturns(const std::string& text, std::size_t from)
{
    std::string result;
    result.reserve(text.size() - from);
    std::remove_copy(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(),
                     std::back_inserter(result), '\r');
    return result;
}

std::string shownPart(std::size_t size)
{
    if (size <= kFieldText)
        return "showing all " + std::to_string(size) + " bytes";
    return "showing the first " + std::to_string(kFieldText) + " of " + std::to_string(size) +
           " bytes";
}

} // namespace

TextFormat::TextFormat(const std::string& bytes, std::string& fieldText)
{
    // A read-only document is shown as it is, as far as the field holds it.
    fieldText = bytes.substr(0, kFieldText);

    const bool mark = bytes.compare(0, kByteOrderMarkSize, kByteOrderMark) == 0;
    const std::size_t textStart = mark ? kByteOrderMarkSize : 0;
    // Even with every line end a CRLF, the field's text is at least half the document's.
    const bool longerThanTheField = bytes.size() - textStart > 2 * kFieldText;
    // Past what the field shows, a zero byte only adds to a document that is read-only anyway: a
    // long one is not searched through.
    const std::size_t searched = longerThanTheField ? kFieldText + 1 : bytes.size();
    const std::size_t zero = std::string_view(bytes.data(), searched).find('\0');
    if (zero != std::string::npos && zero <= kFieldText) {
        fieldText.resize(zero);
        notice = "Read-only: holds a zero byte, at offset " + std::to_string(zero) +
                 "; showing the text before it";
        return;
    }
    const std::string tooLong = "Read-only: too long for the editor; " + shownPart(bytes.size());
    if (zero != std::string::npos || longerThanTheField) {
        notice = tooLong;
        return;
    }

    const Scan found = scan(bytes, textStart);
    const bool onlyCrlf =
        found.crlfPairs > 0 && found.loneLineFeeds == 0 && found.loneCarriageReturns == 0;
    const std::size_t fieldLength = bytes.size() - textStart - (onlyCrlf ? found.crlfPairs : 0);
    if (fieldLength > kFieldText) {
        notice = tooLong;
    } else if (found.firstInvalid != std::string::npos) {
        notice = "Read-only: not UTF-8 (at offset " + std::to_string(found.firstInvalid) +
                 "), an edit could change bytes; " + shownPart(bytes.size());
    } else if (found.beyondBasicPlane && sizeof(ImWchar) < 4) {
        notice = "Read-only: characters beyond U+FFFF, which this build cannot edit; " +
                 shownPart(bytes.size());
    } else if (found.loneCarriageReturns > 0 || (found.crlfPairs > 0 && !onlyCrlf)) {
        notice =
            "Read-only: mixed line ends, an edit could split CR LF; " + shownPart(bytes.size());
    } else {
        byteOrderMark = mark;
        crlf = onlyCrlf;
        fieldText = crlf ? withoutCarriageReturns(bytes, textStart) : bytes.substr(textStart);
    }
}

namespace {

constexpr char kReplacement[] = "\xef\xbf\xbd"; // U+FFFD

// Each UTF-8 character of `text` as it is, or as U+FFFD where `replaced` says so; a byte that
// starts no character is U+FFFD. `lineEnds` puts CR LF and a lone CR as LF.
template <typename Replaced>
std::string withReplacements(std::string_view text, bool lineEnds, Replaced replaced)
{
    std::string result;
    result.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    while (p < end) {
        if (lineEnds && *p == '\r') {
            result += '\n';
            p += p + 1 < end && p[1] == '\n' ? 2 : 1;
            continue;
        }
        bool beyondBasicPlane = false;
        const std::size_t length = utf8Length(p, end, beyondBasicPlane);
        if (replaced(*p, length, beyondBasicPlane))
            result += kReplacement;
        else
            result.append(reinterpret_cast<const char*>(p), length);
        p += length == 0 ? 1 : length;
    }
    return result;
}

} // namespace

std::string TextFormat::fieldTextOfPaste(std::string_view pasted, std::size_t& zeroBytes)
{
    zeroBytes = 0;
    return withReplacements(pasted, true, [&](unsigned char lead, std::size_t length, bool wide) {
        zeroBytes += lead == 0 ? 1 : 0;
        return length == 0 || lead == 0 || (wide && sizeof(ImWchar) < 4);
    });
}

std::string TextFormat::pathTextOfPaste(std::string_view pasted, std::size_t& zeroBytes)
{
    zeroBytes = 0;
    return withReplacements(pasted, false, [&](unsigned char lead, std::size_t length, bool wide) {
        zeroBytes += lead == 0 ? 1 : 0;
        return length == 0 || lead == 0 || (wide && sizeof(ImWchar) < 4);
    });
}

std::string TextFormat::clipboardTextOf(std::string_view bytes, std::size_t& replaced)
{
    replaced = 0;
    return withReplacements(bytes, false, [&](unsigned char lead, std::size_t length, bool) {
        const bool replace = length == 0 || lead == 0;
        replaced += replace ? 1 : 0;
        return replace;
    });
}

void TextFormat::putInFileBytes(const std::string& fieldText, std::string& bytes) const
{
    bytes.assign(byteOrderMark ? kByteOrderMark : "");
    if (!crlf) {
        bytes += fieldText;
        return;
    }
    bytes.reserve(bytes.size() + fieldText.size() * 2);
    for (const char c : fieldText) {
        if (c == '\n')
            bytes += '\r';
        bytes += c;
    }
}
