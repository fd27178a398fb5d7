// File Path's own paste, and a line that shows the control characters a path holds.

#include "PathPaste.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>

bool pasteIntoField(ImGuiInputTextCallbackData& data, std::string_view text, std::size_t maxBytes)
{
    const int start = std::min(data.SelectionStart, data.SelectionEnd);
    const int end = std::max(data.SelectionStart, data.SelectionEnd);
    // Without a selection its ends are equal, wherever the cursor is.
    const int at = start == end ? data.CursorPos : start;
    // What stays once the selection is gone. The room is clamped below: with 10 bytes kept and a
    // limit of 8 it is 0, where the bare unsigned difference would wrap to a huge number and let
    // the paste through.
    const auto kept = static_cast<std::size_t>(data.BufTextLen - (end - start));
    if (text.size() > maxBytes - std::min(kept, maxBytes))
        return false;
    if (end > start)
        data.DeleteChars(start, end - start);
    data.InsertChars(at, text.data(), text.data() + text.size());
    data.CursorPos = data.SelectionStart = data.SelectionEnd = at + static_cast<int>(text.size());
    return true;
}

std::string withControlsShown(std::string_view line)
{
    std::string shown;
    shown.reserve(line.size());
    for (const char c : line) {
        // Where char is signed, a byte of a UTF-8 character would be negative and count as below
        // 0x20; as unsigned it is copied unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\t')
            shown += "\\t";
        else if (c == '\n')
            shown += "\\n";
        else if (c == '\r')
            shown += "\\r";
        else if (byte < 0x20 || byte == 0x7f) {
            // A backslash, x, two hex digits and the terminating zero: byte 0x1b becomes \x1b.
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            shown += escape;
        } else
            shown += c;
    }
    return shown;
}
