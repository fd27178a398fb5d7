#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct ImGuiInputTextCallbackData;

// File Path's own paste, in place of Dear ImGui's, which would drop a tab, make a line break a
// space and let a byte that is not UTF-8 take the characters after it: a path may hold any of
// them. A tab or a line break is then shown escaped in a line of text.

// Puts `text` in place of the field's selection, or at its cursor, with the cursor after it,
// where the field's text then holds at most `maxBytes`; false, with nothing changed, where it
// would not.
bool pasteIntoField(ImGuiInputTextCallbackData& data, std::string_view text, std::size_t maxBytes);

// `line` with each control character (a tab, a line break) as an escape: \t, \n, \r, \x01.
std::string withControlsShown(std::string_view line);
