#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// A document's file format as the text field sees it. The field edits plain text: no byte order
// mark, LF line ends. A document in that form, or one with a UTF-8 byte order mark and only CRLF
// line ends, is edited in the field's form and written back in its own. Any other document is
// shown as its bytes, read-only, with the reason why.
class TextFormat {
public:
    // The text field holds at most this many bytes, followed by a zero byte.
    static constexpr std::size_t kFieldCapacity = 16384;

    // The format of text typed from nothing: no byte order mark, LF line ends.
    TextFormat() = default;
    // The format of the bytes of a file; `fieldText` is set to what the text field shows of them.
    TextFormat(const std::string& fileBytes, std::string& fieldText);

    // The bytes that put the field's text back into the document's own format, into `bytes`,
    // whose storage they reuse: built only when the document's bytes are asked for (a save, a
    // recovery copy), not at every edit.
    void putInFileBytes(const std::string& fieldText, std::string& bytes) const;

    // Pasted text as the field holds it: every character kept, CR LF and a lone CR as LF, and
    // what is not UTF-8, or lies beyond U+FFFF in a field of 16-bit characters, as U+FFFD, as
    // the field shows it. A zero byte, which the field cannot hold, is U+FFFD too, counted in
    // `zeroBytes`.
    static std::string fieldTextOfPaste(std::string_view pasted, std::size_t& zeroBytes);
    // Bytes as text for the clipboard, which holds UTF-8 up to a zero byte: each byte that is not
    // part of a UTF-8 character, and each zero byte, as U+FFFD, counted in `replaced`.
    static std::string clipboardTextOf(std::string_view bytes, std::size_t& replaced);
    // The same for File Path, but CR and LF kept as they are: a path may hold them.
    static std::string pathTextOfPaste(std::string_view pasted, std::size_t& zeroBytes);

    bool readOnly() const
    {
        return !notice.empty();
    }
    // What the read-only field shows and why; empty while the field takes edits.
    const std::string& readOnlyNotice() const
    {
        return notice;
    }

private:
    bool byteOrderMark = false;
    bool crlf = false;
    std::string notice;
};
