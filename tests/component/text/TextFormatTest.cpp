// TextFormat on its own, over generated documents: with and without a byte order mark, each kind
// of line ends, around the field's capacity, and with bytes that are not UTF-8. Every document
// the field can edit comes back byte for byte; every other one is shown as its bytes, read-only.

#include "TextFormat.h"

#include <imgui.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr char kByteOrderMark[] = "\xef\xbb\xbf";
constexpr std::size_t kFieldText = TextFormat::kFieldCapacity - 1;

enum class LineEnds { lf, crlf, mixed, loneCr };

struct Characters {
    const char* name;
    std::vector<std::string> pool;
};

// Not UTF-8, each at the start of the document's text or at its very end.
struct NotUtf8 {
    const char* name;
    std::string bytes;
    bool atEnd;
};

// Lines of one to 80 characters from `pool`, one LF after each but the last, `length` bytes in
// all, after `start` and before `end`; with a seed of its own, so that a failure repeats.
std::vector<std::string> lines(std::size_t length, const std::vector<std::string>& pool,
                               const std::string& start, const std::string& end, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<std::string> result(1, start);
    std::size_t size = start.size() + end.size();
    std::size_t lineLength = 1 + random() % 80;
    while (size < length) {
        const std::string& character = pool[random() % pool.size()];
        const std::size_t left = length - size;
        if (result.back().size() >= lineLength && left >= 2) {
            result.emplace_back();
            lineLength = 1 + random() % 80;
            ++size; // the line end
        } else {
            result.back() += character.size() <= left ? character : std::string(left, 'x');
            size += std::min(character.size(), left);
        }
    }
    result.back() += end;
    return result;
}

std::string joined(const std::vector<std::string>& lines, LineEnds ends)
{
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            switch (ends) {
            case LineEnds::lf:
                text += '\n';
                break;
            case LineEnds::crlf:
                text += "\r\n";
                break;
            case LineEnds::mixed:
                text += i % 2 == 0 ? "\r\n" : "\n";
                break;
            case LineEnds::loneCr:
                // Every line holds a character, so that this CR is followed by one.
                text += i == 1 ? "\r" : "\n";
                break;
            }
        }
        text += lines[i];
    }
    return text;
}

const char* name(LineEnds ends)
{
    switch (ends) {
    case LineEnds::lf:
        return "LF";
    case LineEnds::crlf:
        return "CRLF";
    case LineEnds::mixed:
        return "mixed";
    case LineEnds::loneCr:
        return "lone CR";
    }
    return "";
}

// The document `bytes` with the field's text `text`, of whether the field may edit it.
void check(const std::string& bytes, const std::string& text, bool editable)
{
    std::string fieldText;
    const TextFormat format(bytes, fieldText);
    ASSERT_EQ(format.readOnly(), !editable) << format.readOnlyNotice();
    if (editable) {
        ASSERT_EQ(fieldText, text);
        std::string written = "stale";
        format.putInFileBytes(fieldText, written);
        ASSERT_EQ(written, bytes);
    } else {
        ASSERT_EQ(fieldText, bytes.substr(0, kFieldText));
    }
}

TEST(TextFormat, EveryEditableDocumentComesBackExactlyAndNoOtherIsEdited)
{
    const bool wideField = sizeof(ImWchar) >= 4;
    const std::vector<Characters> characterSets = {
        {"ASCII", {"a", "Z", "7", " ", "\t", "{", "~"}},
        {"beyond ASCII", {"a", " ", "\xc3\xa9", "\xd0\x96", "\xe6\x97\xa5", "\xef\xbf\xbd"}},
        {"beyond U+FFFF", {"a", " ", "\xe6\x97\xa5", "\xf0\x9f\x98\x80"}},
    };
    const std::vector<NotUtf8> notUtf8 = {
        {"a byte never in UTF-8", "\xff", false},
        {"a lone continuation byte", "\x80", false},
        {"an overlong form", "\xc0\xaf", false},
        {"a surrogate", "\xed\xa0\x80", false},
        {"past U+10FFFF", "\xf4\x90\x80\x80", false},
        {"Latin-1", "caf\xe9", false},
        {"a character cut at the end", "\xe6\x97", true},
    };
    const std::size_t lengths[] = {
        0, 1, 2, kFieldText - 1, kFieldText, kFieldText + 1, kFieldText + 2};
    const LineEnds allEnds[] = {LineEnds::lf, LineEnds::crlf, LineEnds::mixed, LineEnds::loneCr};
    unsigned seed = 0;
    for (const bool mark : {false, true}) {
        for (const LineEnds ends : allEnds) {
            for (const std::size_t length : lengths) {
                const std::string start = mark ? kByteOrderMark : "";
                const auto scope = std::string(mark ? "BOM, " : "") + name(ends) + ", " +
                                   std::to_string(length) + " bytes of text, ";
                for (const Characters& characters : characterSets) {
                    SCOPED_TRACE(scope + characters.name);
                    const std::vector<std::string> text =
                        lines(length, characters.pool, "", "", ++seed);
                    // With fewer than two line ends, CRLF and LF are all these ends can be.
                    const bool mixes = ends == LineEnds::mixed || ends == LineEnds::loneCr;
                    if (mixes && text.size() < 3)
                        continue;
                    const std::string fieldText = joined(text, LineEnds::lf);
                    // A four-byte character, which a field of 16-bit characters cannot hold
                    // (a short text may have none).
                    const bool beyondBasicPlane = fieldText.find('\xf0') != std::string::npos;
                    const bool editable =
                        !mixes && length <= kFieldText && (!beyondBasicPlane || wideField);
                    check(start + joined(text, ends), fieldText, editable);
                }
                for (const NotUtf8& bad : notUtf8) {
                    SCOPED_TRACE(scope + bad.name);
                    const std::vector<std::string> text =
                        lines(std::max(length, bad.bytes.size()), characterSets[1].pool,
                              bad.atEnd ? "" : bad.bytes, bad.atEnd ? bad.bytes : "", ++seed);
                    check(start + joined(text, ends), "", false);
                }
            }
        }
    }
}

} // namespace
