#include "TextField.h"
#include "CharacterWidth.h"
#include "SizeText.h"
#include "TextFormat.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

namespace {

// Taken from one count for the whole process, so that a revision also tells one editor's text
// from another's in the editing buffer they share.
std::uint64_t nextRevision()
{
    static std::atomic<std::uint64_t> last{TextField::kEmptyText};
    return ++last;
}

std::size_t utf8Size(unsigned codePoint)
{
    return codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
}

// Where the character that ends at `at` in the UTF-8 text starts.
std::size_t previousCharacter(std::string_view text, std::size_t at)
{
    do
        --at;
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xc0) == 0x80);
    return at;
}

// Whether the character at `at` takes no column of its own (a combining accent, a variation
// selector, a joiner): it is drawn with the character before it.
bool drawnWithThePrevious(std::string_view text, std::size_t at)
{
    if (at >= text.size() || static_cast<unsigned char>(text[at]) < 0x80)
        return false;
    unsigned int codePoint = 0;
    ImTextCharFromUtf8(&codePoint, text.data() + at, text.data() + text.size());
    return characterColumns(static_cast<char32_t>(codePoint)) == 0;
}

// A letter and the marks drawn with it are one character on screen: a position between them
// moves to the start of the letter (`back`) or past its marks.
std::size_t outsideCharacterDrawn(std::string_view text, std::size_t at, bool back)
{
    if (at == 0 || text[at - 1] == '\n' || !drawnWithThePrevious(text, at))
        return at;
    if (!back) {
        while (drawnWithThePrevious(text, at))
            at += static_cast<std::size_t>(
                ImTextCountUtf8BytesFromChar(text.data() + at, text.data() + text.size()));
        return at;
    }
    while (at > 0 && drawnWithThePrevious(text, previousCharacter(text, at)))
        at = previousCharacter(text, at);
    return at > 0 && text[at - 1] != '\n' ? previousCharacter(text, at) : at;
}

// Where in the text field's `text` a character put at (x, y) from the start of the text as drawn
// goes: on the line under it, before the character whose left half it is on.
std::size_t offsetAt(std::string_view text, TextField::Point point)
{
    const float line = std::floor(point.y / ImGui::GetTextLineHeight());
    std::size_t at = 0;
    for (float above = std::max(line, 0.0f); above >= 1.0f; above -= 1.0f) {
        const std::size_t lineEnd = text.find('\n', at);
        if (lineEnd == std::string_view::npos)
            return text.size();
        at = lineEnd + 1;
    }
    float left = 0.0f;
    while (at < text.size() && text[at] != '\n') {
        const auto length = static_cast<std::size_t>(
            ImTextCountUtf8BytesFromChar(text.data() + at, text.data() + text.size()));
        const float width = ImGui::CalcTextSize(text.data() + at, text.data() + at + length).x;
        if (point.x < left + width / 2)
            break;
        left += width;
        at += length;
    }
    return at;
}

// What a paste replaces: the selection, or nothing at the cursor.
std::pair<std::size_t, std::size_t> replacedByPaste(const ImGuiInputTextCallbackData& data)
{
    // Without a selection its ends are equal, wherever the cursor is.
    const bool selection = data.SelectionStart != data.SelectionEnd;
    return {static_cast<std::size_t>(selection ? std::min(data.SelectionStart, data.SelectionEnd)
                                               : data.CursorPos),
            static_cast<std::size_t>(selection ? std::max(data.SelectionStart, data.SelectionEnd)
                                               : data.CursorPos)};
}

} // namespace

bool TextField::followedThisFrame() const
{
    return textWatch.frame == ImGui::GetFrameCount();
}

bool TextField::followedInTheLastFrame() const
{
    return textWatch.activeInTheLastFrame();
}

bool TextField::takes(unsigned character)
{
    return textWatch.takes(character, fieldText.size(), TextFormat::kFieldCapacity - 1);
}

void TextField::follow(ImGuiInputTextCallbackData& data, Command command,
                       std::optional<Paste> paste)
{
    FieldWatch& watch = textWatch;
    const bool wasActive = watch.activeInTheLastFrame();
    const std::string_view now(data.Buf, static_cast<std::size_t>(data.BufTextLen));
    const bool moved = !wasActive || data.CursorPos != watch.cursor ||
                       data.SelectionStart != watch.selectionStart ||
                       data.SelectionEnd != watch.selectionEnd;
    bool edited = false;
    if (!wasActive)
        history.endRun();
    if (now != fieldText) {
        // An edit over a selection starts at the selection, whatever it shares with the text
        // put in its place: a typed "a" over "ab" replaces "ab", it does not delete "b".
        const bool selection = wasActive && watch.selectionStart != watch.selectionEnd;
        const std::size_t startsBy =
            selection ? static_cast<std::size_t>(std::min(watch.selectionStart, watch.selectionEnd))
                      : EditHistory::kAnywhere;
        const EditHistory::Change change = EditHistory::between(
            fieldText, now, static_cast<std::size_t>(data.CursorPos), startsBy);
        history.record(
            change, EditHistory::kindOf(change, static_cast<std::size_t>(watch.cursor), selection));
        fieldText.replace(change.at, change.removed.size(), change.inserted);
        changed();
        edited = true;
    } else if (moved) {
        history.endRun();
    }
    noteEdit(edited, watch.dropped, "The editor holds at most 16383 bytes");
    const bool commandEdited = carryOut(command, std::move(paste), data);
    // Where the field's own Delete, Backspace or typing leaves the cursor, it stays: moving it
    // past a mark would split the run, or make the next Backspace delete another character.
    if (commandEdited || (!edited && moved))
        keepCursorOutsideCharacters(data);
    watch.endFrame(data);
}

void TextField::changed()
{
    textRevision = nextRevision();
}

// The cursor never stands between a letter and the accents drawn on it, where a typed character
// would take them over: a key that moved it left puts it before the letter, anything else (a
// click or a drag on the letter's right half, a move right) past its accents.
void TextField::keepCursorOutsideCharacters(ImGuiInputTextCallbackData& data)
{
    const FieldWatch& watch = textWatch;
    const bool back = watch.activeInTheLastFrame() && data.CursorPos < watch.cursor &&
                      !ImGui::IsMouseDown(ImGuiMouseButton_Left);
    const auto at = static_cast<std::size_t>(data.CursorPos);
    const auto outside = static_cast<int>(outsideCharacterDrawn(fieldText, at, back));
    if (outside == data.CursorPos)
        return;
    if (data.SelectionEnd == data.CursorPos)
        data.SelectionEnd = outside;
    if (data.SelectionStart == data.CursorPos)
        data.SelectionStart = outside;
    data.CursorPos = outside;
}

bool TextField::carryOut(Command command, std::optional<Paste> pasted,
                         ImGuiInputTextCallbackData& data)
{
    EditHistory::Change change;
    switch (command) {
    case Command::None:
        return false;
    case Command::Paste:
        return pasted && paste(*pasted, data);
    case Command::Undo:
        if (!history.undo(change))
            return false;
        break;
    case Command::Redo:
        if (!history.redo(change))
            return false;
        break;
    }
    // The history follows every edit, so its change fits the text; if ever it did not, the
    // history would only lead astray.
    if (fieldText.compare(change.at, change.removed.size(), change.removed) != 0) {
        history.clear();
        return false;
    }
    replaceInField(data, change.at, change.removed.size(), change.inserted);
    noteEdit(true, false, nullptr);
    return true;
}

bool TextField::paste(const Paste& pasted, ImGuiInputTextCallbackData& data)
{
    auto [start, end] = replacedByPaste(data);
    if (pasted.at)
        start = end = offsetAt(fieldText, *pasted.at);
    const std::optional<std::string> text = pastedText(pasted.text, end - start);
    if (!text)
        return false;
    const std::string removed = fieldText.substr(start, end - start);
    replaceInField(data, start, end - start, *text);
    history.record(EditHistory::Change{start, removed, *text}, EditHistory::Kind::Whole);
    return true;
}

bool TextField::pasteAt(const std::string& pasted, Point point)
{
    const std::size_t at = offsetAt(fieldText, point);
    const std::optional<std::string> text = pastedText(pasted, 0);
    if (!text)
        return false;
    history.endRun();
    fieldText.insert(at, *text);
    changed();
    noteShown(*text);
    history.record(EditHistory::Change{at, std::string(), *text}, EditHistory::Kind::Whole);
    return true;
}

std::optional<std::string> TextField::pastedText(const std::string& pasted, std::size_t replaced)
{
    if (pasted.empty())
        return std::nullopt;
    std::size_t zeroBytes = 0;
    std::string text = TextFormat::fieldTextOfPaste(pasted, zeroBytes);
    constexpr std::size_t kFieldText = TextFormat::kFieldCapacity - 1;
    if (fieldText.size() - replaced + text.size() > kFieldText) {
        const std::string why = "Paste refused: " + sizeText(text.size()) +
                                (text.size() == 1 ? " does" : " do") +
                                " not fit; the editor holds " + std::to_string(kFieldText);
        noteEdit(false, true, why.c_str());
        return std::nullopt;
    }
    const std::string why = "Pasted with U+FFFD for " + std::to_string(zeroBytes) +
                            (zeroBytes == 1 ? " zero byte" : " zero bytes") +
                            ", which the editor cannot hold";
    noteEdit(true, zeroBytes > 0, why.c_str());
    return text;
}

void TextField::replaceAll(std::string text)
{
    fieldText = std::move(text);
    changed();
    noteShown(fieldText);
    history.clear();
}

// Puts `text` in place of `length` bytes at `at` in the text field, with the cursor after it.
void TextField::replaceInField(ImGuiInputTextCallbackData& data, std::size_t at, std::size_t length,
                               std::string_view text)
{
    if (length > 0)
        data.DeleteChars(static_cast<int>(at), static_cast<int>(length));
    if (!text.empty()) {
        data.InsertChars(static_cast<int>(at), text.data(), text.data() + text.size());
        // A fixed font atlas learns of the field's own edits only.
        noteShown(std::string(text));
    }
    data.CursorPos = data.SelectionStart = data.SelectionEnd = static_cast<int>(at + text.size());
    fieldText.assign(data.Buf, static_cast<std::size_t>(data.BufTextLen));
    changed();
}

bool TextField::pathTakes(unsigned character, std::size_t length, std::size_t capacity)
{
    return pathWatch.takes(character, length, capacity);
}

void TextField::followPath(const ImGuiInputTextCallbackData& data, bool edited, const char* whyFull)
{
    noteEdit(edited, pathWatch.dropped, whyFull);
    pathWatch.endFrame(data);
}

void TextField::noteEdit(bool edited, bool refused, const char* why)
{
    if (refused)
        editNotice = why;
    else if (edited)
        editNotice.clear();
}

void TextField::noteShownTextWith(std::function<void(const std::string&)> note)
{
    shownTextNote = std::move(note);
}

void TextField::noteShown(const std::string& text) const
{
    if (shownTextNote)
        shownTextNote(text);
}

bool TextField::FieldWatch::activeInTheLastFrame() const
{
    return frame == ImGui::GetFrameCount() - 1;
}

std::size_t TextField::FieldWatch::selected() const
{
    return activeInTheLastFrame()
               ? static_cast<std::size_t>(std::abs(selectionEnd - selectionStart))
               : 0;
}

bool TextField::FieldWatch::takes(unsigned character, std::size_t length, std::size_t capacity)
{
    // A lone surrogate half is no character: UTF-8 cannot hold it.
    if (character >= 0xD800 && character <= 0xDFFF)
        return false;
    // Typed characters replace the selection, then go in one after the other.
    const std::size_t size = utf8Size(character);
    const bool fits = length - selected() + typed + size <= capacity;
    dropped = dropped || !fits;
    if (!fits)
        return false;
    typed += size;
    return true;
}

void TextField::FieldWatch::endFrame(const ImGuiInputTextCallbackData& data)
{
    typed = 0;
    dropped = false;
    cursor = data.CursorPos;
    selectionStart = data.SelectionStart;
    selectionEnd = data.SelectionEnd;
    frame = ImGui::GetFrameCount();
}
