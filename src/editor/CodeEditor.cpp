// The "Code Editor" panel: its fields, its buttons and keys, the questions it asks before work
// would be lost, and the recovery copy of its unsaved work.

#include "CodeEditor.h"
#include "CharacterWidth.h"
#include "DisplayScale.h"
#include "FileRead.h"
#include "FileTask.h"
#include "ImGuiVersion.h"
#include "PanelReach.h"
#include "PathPaste.h"
#include "QuestionDialog.h"
#include "RecoveryKeeper.h"
#include "SafeSave.h"
#include "Utf8Path.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <utility>
#include <vector>

namespace {

constexpr int kTextFieldLines = 16;
constexpr char kTextFieldLabel[] = "##Code Editor";
// The lines that say a field is full name its capacity.
static_assert(CodeEditor::kPathBufferSize == 256 && TextFormat::kFieldCapacity == 16384);
// A recovery copy is written this long after the edit that first differs from the last one.
constexpr double kRecoveryDelay = 1.5;

// The keys the panel answers to. Before 1.87 Dear ImGui knows keys only by the backend's own
// index, which the named keys map to, and which for GLFW is the key's code: a letter's is its
// capital's ASCII code.
#if VELKOR_IMGUI_HAS_NAMED_KEYS
using Key = ImGuiKey;
Key namedKey(ImGuiKey key)
{
    return key;
}
constexpr Key kLetterS = ImGuiKey_S;
#else
using Key = int;
Key namedKey(ImGuiKey key)
{
    return ImGui::GetKeyIndex(key);
}
constexpr Key kLetterS = 'S';
#endif

bool keyPressed(ImGuiKey key, bool repeat = false)
{
    return ImGui::IsKeyPressed(namedKey(key), repeat);
}
bool enterPressed()
{
    return keyPressed(ImGuiKey_Enter) || keyPressed(ImGuiVersion::kKeypadEnter);
}
bool saveShortcutPressed()
{
    return ImGui::GetIO().KeyCtrl && ImGui::IsKeyPressed(kLetterS, false);
}
// Ctrl+C or Ctrl+Insert, as the field copies.
bool copyPressed()
{
    const ImGuiIO& io = ImGui::GetIO();
    return io.KeyCtrl && !io.KeyShift && !io.KeyAlt &&
           (keyPressed(ImGuiKey_C, true) || keyPressed(ImGuiKey_Insert, true));
}

// The call that shows the keyboard's mark, renamed in 1.91.4. Tab onto a
// field that takes Tab as a character only focuses it in later versions, where 1.86 starts typing
// in it; here it starts typing on every line.
#if VELKOR_IMGUI_HAS_NAV_CURSOR
void showKeyboardMark()
{
    ImGui::SetNavCursorVisible(true);
}
void startTypingWhereTabbed(ImGuiID field)
{
    const ImGuiContext& context = *ImGui::GetCurrentContext();
    if (context.NavJustMovedToId == field && context.NavJustMovedToIsTabbing &&
        ImGui::GetActiveID() != field)
        ImGui::ActivateItemByID(field);
}
#else
void showKeyboardMark()
{
    ImGui::GetCurrentContext()->NavDisableHighlight = false;
}
void startTypingWhereTabbed(ImGuiID) {}
#endif

// A field left by a key keeps the keyboard's focus, marked, so that Tab goes on from it.
void leaveFieldFocused(ImGuiID field)
{
    ImGui::SetFocusID(field, ImGui::GetCurrentWindow());
    showKeyboardMark();
}
// While the clipboard's owner is asked, frames come this often to look for its answer.
constexpr double kClipboardPoll = 0.01;

// The keys the panel handles itself while the text field is active, kept from the field while it
// draws: Escape, which in the field takes back all that was typed since it was clicked, and the
// paste keys, since the field would filter what it pastes.
class KeysKeptFromField {
public:
    explicit KeysKeptFromField(ImGuiID field) : fieldActive(ImGui::GetActiveID() == field) {}
    KeysKeptFromField(const KeysKeptFromField&) = delete;
    KeysKeptFromField& operator=(const KeysKeptFromField&) = delete;

    void keep(Key key)
    {
        if (!fieldActive)
            return;
#if VELKOR_IMGUI_HAS_KEY_OWNERS
        // Owned while held, so that its repeats miss the field too.
        if (ImGui::IsKeyPressed(key, false))
            ImGui::SetKeyOwner(key, ImGui::GetID("##kept"), ImGuiInputFlags_LockUntilRelease);
#else
        // Down for some time while the field draws, but never pressed and never long enough to
        // repeat; the time comes back after, so that the key repeats for the panel.
        if (ImGui::IsKeyDown(key)) {
            float& downTime = ImGui::GetIO().KeysDownDuration[key];
            kept.emplace_back(key, downTime);
            downTime = FLT_MIN;
        }
#endif
    }

    // Once the field has drawn.
    void giveBack()
    {
#if !VELKOR_IMGUI_HAS_KEY_OWNERS
        for (const auto& [key, downTime] : kept)
            ImGui::GetIO().KeysDownDuration[key] = downTime;
        kept.clear();
#endif
    }

private:
    bool fieldActive;
#if !VELKOR_IMGUI_HAS_KEY_OWNERS
    std::vector<std::pair<Key, float>> kept;
#endif
};

// The field's selection, in bytes of its text `shown`: Dear ImGui counts bytes since 1.91.2,
// characters as it decoded them before.
std::pair<std::size_t, std::size_t> selectedBytes(const ImGuiInputTextState& state,
                                                  std::string_view shown)
{
    const int start = std::min(state.GetSelectionStart(), state.GetSelectionEnd());
    const int end = std::max(state.GetSelectionStart(), state.GetSelectionEnd());
#if VELKOR_IMGUI_HAS_UTF8_TEXT_STATE
    const auto offset = [&](int at) {
        return std::min(static_cast<std::size_t>(at), shown.size());
    };
#else
    const auto offset = [&](int characters) {
        std::size_t at = 0;
        unsigned int character = 0;
        for (; characters > 0 && at < shown.size(); --characters)
            at += static_cast<std::size_t>(
                ImTextCharFromUtf8(&character, shown.data() + at, shown.data() + shown.size()));
        return std::min(at, shown.size());
    };
#endif
    return {offset(start), offset(end)};
}

// One static editing buffer for the process, made on first use.
std::vector<char>& editingBuffer()
{
    static std::vector<char> textBufferVec(TextFormat::kFieldCapacity);
    return textBufferVec;
}

void refill(std::vector<char>& buffer, const std::string& text)
{
    std::fill(buffer.begin(), buffer.end(), '\0');
    text.copy(buffer.data(), std::min(text.size(), buffer.size() - 1));
}

// Whether the buffer holds the text already, as it does but when another editor or a load
// filled it: then it needs no refill.
bool holds(const std::vector<char>& buffer, const std::string& text)
{
    return text.size() < buffer.size() &&
           std::memcmp(buffer.data(), text.c_str(), text.size() + 1) == 0;
}

std::string sizeText(std::size_t bytes)
{
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

// Where in the text field's `text` a character put at (x, y) from the start of the text as drawn
// goes: on the line under it, before the character whose left half it is on.
std::size_t offsetAt(std::string_view text, float x, float y)
{
    const float line = std::floor(y / ImGui::GetTextLineHeight());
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
        if (x < left + width / 2)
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

// The field keeps its own copy of the text while it is active, and would write it back over the
// new text at the next frame: forgetting it makes the field let go. An owner of 0 is the state of
// a field never used.
void forgetFieldState(ImGuiID field)
{
    if (ImGuiInputTextState* state = ImGui::GetInputTextState(field))
        state->ID = 0;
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

// The fields tell the panel each character they take, and call it in each frame they are active.
constexpr ImGuiInputTextFlags kFollowedField =
    ImGuiInputTextFlags_CallbackCharFilter | ImGuiInputTextFlags_CallbackAlways;

// Where a document came from, as a later start elsewhere finds it again.
std::string absolutePath(const std::string& path)
{
    if (path.empty())
        return path;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(fileSystemPath(path), error);
    return error ? path : utf8Text(absolute.lexically_normal());
}

} // namespace

CodeEditor::CodeEditor()
    : recovery(std::make_unique<RecoveryKeeper>()), fileTask(std::make_unique<FileTask>())
{
}
CodeEditor::~CodeEditor() = default;
CodeEditor::CodeEditor(CodeEditor&& other) noexcept = default;
CodeEditor& CodeEditor::operator=(CodeEditor&& other) noexcept = default;

void CodeEditor::render()
{
    // Without an imgui.ini entry: right of the main panel's default spot, wide enough for
    // 80 columns and the path field's label. imgui.ini wins once it has the panel.
    const float scale = DisplayScale::gui();
    ImGui::SetNextWindowPos(ImVec2(300.0f * scale, 60.0f * scale), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(640.0f * scale, 320.0f * scale), ImGuiCond_FirstUseEver);
    keepPanelUsable(Panel::CodeEditor);
    ImGui::Begin("Code Editor");
    // In the outcome line from this frame on.
    reportRecoveryFailure();
    if (fileTask->ended())
        endFileWork(false);
    // A load or a save under way: nothing edits the document, nor starts another.
    const bool busy = fileTask->active();

    followClipboard();

    if (std::string_view(pathBuffer.data()) != filePath) {
        pathBuffer.fill('\0');
        filePath.copy(pathBuffer.data(), std::min(filePath.size(), pathBuffer.size() - 1));
    }
    // The path field's paste is the panel's too, as Dear ImGui's own would wait for the owner.
    const ImGuiID pathFieldId = ImGui::GetID("File Path");
    const bool pathPaste =
        ImGui::GetActiveID() == pathFieldId && fieldCommandPressed() == FieldCommand::Paste;
    KeysKeptFromField keptFromPath(pathFieldId);
    keptFromPath.keep(namedKey(ImGuiKey_V));
    if (pathPaste) {
        keptFromPath.keep(namedKey(ImGuiKey_Insert));
        startPaste(PasteInto::PathField);
    }
    if (ImGui::InputText("File Path", pathBuffer.data(), pathBuffer.size(), kFollowedField,
                         &CodeEditor::pathFieldCallback, this))
        filePath = pathBuffer.data();
    keptFromPath.giveBack();
    // Enter leaves the field in the frame it is pressed; the field keeps the keyboard's focus,
    // marked, so that Tab goes on to the text field.
    const bool loadFromPathField = ImGui::IsItemDeactivated() && enterPressed();
    if (loadFromPathField)
        leaveFieldFocused(pathFieldId);

    // While the text field is active its own copy of the text wins over the buffer's.
    textFieldId = ImGui::GetID(kTextFieldLabel);
    const bool textFieldActive = ImGui::GetActiveID() == textFieldId;
    std::vector<char>& textBuffer = editingBuffer();
    if (!textFieldActive && !holds(textBuffer, fieldText) && !documentBytes().empty())
        refill(textBuffer, fieldText);

    // Tab is text here, not a way out of the field. The panel keeps the history itself: the
    // field's own loses track of edits larger than its store and then writes out of bounds.
    ImGuiInputTextFlags textFlags =
        ImGuiInputTextFlags_AllowTabInput | ImGuiInputTextFlags_NoUndoRedo | kFollowedField;
    if (format.readOnly() || busy)
        textFlags |= ImGuiInputTextFlags_ReadOnly;
    const ImVec2 textSize(-FLT_MIN, ImGui::GetTextLineHeight() * kTextFieldLines);
    const FieldCommand pressed =
        textFieldActive && !format.readOnly() && !busy ? fieldCommandPressed() : FieldCommand::None;
    // Escape leaves the text field, which keeps the keyboard's focus, marked: Tab then moves on.
    startTypingWhereTabbed(textFieldId);
    const bool leaveTextField =
        textFieldActive && question == Question::None && keyPressed(ImGuiKey_Escape);
    KeysKeptFromField kept(textFieldId);
    kept.keep(namedKey(ImGuiKey_Escape));
    kept.keep(namedKey(ImGuiKey_V));
    fieldCommand = pressed;
    if (pressed == FieldCommand::Paste) {
        kept.keep(namedKey(ImGuiKey_Insert));
        startPaste(PasteInto::TextField);
        fieldCommand = FieldCommand::None;
    }
    if (pasteArrived && pasteInto == PasteInto::TextField)
        fieldCommand = FieldCommand::Paste;
    // A read-only field copies what Dear ImGui shows of it; the panel copies the document.
    const bool copyFromReadOnlyField = textFieldActive && format.readOnly() && copyPressed();
    if (copyFromReadOnlyField) {
        kept.keep(namedKey(ImGuiKey_C));
        kept.keep(namedKey(ImGuiKey_Insert));
    }
    if (pasteArrived && pasteInto == PasteInto::Pointer && textFieldActive)
        fieldCommand = FieldCommand::Paste;
    ImGui::InputTextMultiline(kTextFieldLabel, textBuffer.data(), textBuffer.size(), textSize,
                              textFlags, &CodeEditor::textFieldCallback, this);
    kept.giveBack();
    if (copyFromReadOnlyField)
        copyFromReadOnly();
    offerSelection();
    if (!format.readOnly() && ImGui::IsItemHovered() &&
        ImGui::IsMouseClicked(ImGuiMouseButton_Middle))
        startPasteAtPointer();
    if (pasteArrived && pasteInto == PasteInto::Pointer && ImGui::GetActiveID() != textFieldId)
        pasteIntoInactiveField();
    // An answer for a field no longer active goes unused; one for the pointer waits for the field.
    if (pasteArrived && pasteInto != PasteInto::Pointer) {
        pasteArrived.reset();
        pasteInto = PasteInto::None;
    }
    if (leaveTextField) {
        ImGui::ClearActiveID();
        leaveFieldFocused(textFieldId);
    }

    ImGui::BeginDisabled(busy);
    const bool saveClicked = ImGui::Button("Save");
    ImGui::SameLine();
    const bool loadClicked = ImGui::Button("Load");
    ImGui::EndDisabled();
    if (!outcome.empty()) {
        ImGui::SameLine();
        // A tab or a line break in a path shows as an escape.
        ImGui::TextUnformatted(withControlsShown(outcome).c_str());
    }
    if (busy)
        drawFileWork();
    if (modified)
        ImGui::TextUnformatted("Unsaved changes");
    if (format.readOnly())
        ImGui::TextUnformatted(format.readOnlyNotice().c_str());
    if (!editNotice.empty())
        ImGui::TextUnformatted(editNotice.c_str());

    if (question == Question::None && !busy) {
        if (saveClicked || saveShortcutPressed())
            save(false);
        else if (loadClicked || loadFromPathField)
            load();
    }
    if (question == Question::None && offers.any() && !closing && !fileTask->active())
        ask(Question::Recovery);
    drawQuestion();
    updateRecoveryCopy(false);

    ImGui::End();
}

CodeEditor::FieldCommand CodeEditor::fieldCommandPressed()
{
    const ImGuiIO& io = ImGui::GetIO();
    const bool ctrl = io.KeyCtrl && !io.KeyAlt;
    const auto pressed = [](ImGuiKey key) { return keyPressed(key, true); };
    if (ctrl && !io.KeyShift && pressed(ImGuiKey_Z))
        return FieldCommand::Undo;
    if (ctrl && (io.KeyShift ? pressed(ImGuiKey_Z) : pressed(ImGuiKey_Y)))
        return FieldCommand::Redo;
    if ((ctrl && !io.KeyShift && pressed(ImGuiKey_V)) ||
        (io.KeyShift && !io.KeyCtrl && !io.KeyAlt && pressed(ImGuiKey_Insert)))
        return FieldCommand::Paste;
    return FieldCommand::None;
}

bool CodeEditor::FieldWatch::activeInTheLastFrame() const
{
    return frame == ImGui::GetFrameCount() - 1;
}

std::size_t CodeEditor::FieldWatch::selected() const
{
    return activeInTheLastFrame()
               ? static_cast<std::size_t>(std::abs(selectionEnd - selectionStart))
               : 0;
}

bool CodeEditor::FieldWatch::takes(unsigned character, std::size_t length, std::size_t capacity)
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

void CodeEditor::FieldWatch::endFrame(const ImGuiInputTextCallbackData& data)
{
    typed = 0;
    dropped = false;
    cursor = data.CursorPos;
    selectionStart = data.SelectionStart;
    selectionEnd = data.SelectionEnd;
    frame = ImGui::GetFrameCount();
}

int CodeEditor::pathFieldCallback(ImGuiInputTextCallbackData* data)
{
    CodeEditor& editor = *static_cast<CodeEditor*>(data->UserData);
    FieldWatch& watch = editor.pathWatch;
    if (data->EventFlag == ImGuiInputTextFlags_CallbackCharFilter)
        return watch.takes(data->EventChar, editor.filePath.size(), kPathBufferSize - 1) ? 0 : 1;
    if (editor.pasteArrived && editor.pasteInto == PasteInto::PathField)
        editor.pasteIntoPath(*data);
    const bool edited = std::string_view(data->Buf, data->BufTextLen) != editor.filePath;
    editor.noteEdit(edited, watch.dropped, "File Path holds at most 255 bytes");
    watch.endFrame(*data);
    return 0;
}

int CodeEditor::textFieldCallback(ImGuiInputTextCallbackData* data)
{
    CodeEditor& editor = *static_cast<CodeEditor*>(data->UserData);
    // A read-only field edits nothing; before 1.91.2 its callback's text is not even its own.
    if (editor.format.readOnly() || editor.fileTask->active())
        return 0;
    if (data->EventFlag == ImGuiInputTextFlags_CallbackCharFilter)
        return editor.textWatch.takes(data->EventChar, editor.fieldText.size(),
                                      TextFormat::kFieldCapacity - 1)
                   ? 0
                   : 1;
    editor.followTextField(*data);
    return 0;
}

// Once a frame while the text field is active, after it took this frame's keys and characters:
// records what it changed, then carries out the panel's own command.
void CodeEditor::followTextField(ImGuiInputTextCallbackData& data)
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
        edited = true;
    } else if (moved) {
        history.endRun();
    }
    noteEdit(edited, watch.dropped, "The editor holds at most 16383 bytes");
    const bool fieldEdited = edited;
    const bool commandEdited = carryOut(fieldCommand, data);
    if (commandEdited)
        edited = true;
    if (edited) {
        contentStale = true;
        modified = !savedFieldText || fieldText != *savedFieldText;
    }
    // Where the field's own Delete, Backspace or typing leaves the cursor, it stays: moving it
    // past a mark would split the run, or make the next Backspace delete another character.
    if (commandEdited || (!fieldEdited && moved))
        keepCursorOutsideCharacters(data);
    watch.endFrame(data);
}

// The cursor never stands between a letter and the accents drawn on it, where a typed character
// would take them over: a key that moved it left puts it before the letter, anything else (a
// click or a drag on the letter's right half, a move right) past its accents.
void CodeEditor::keepCursorOutsideCharacters(ImGuiInputTextCallbackData& data)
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

// Undo, redo or paste in the text field; true when the text changed.
bool CodeEditor::carryOut(FieldCommand command, ImGuiInputTextCallbackData& data)
{
    EditHistory::Change change;
    switch (command) {
    case FieldCommand::None:
        return false;
    case FieldCommand::Paste:
        return paste(data);
    case FieldCommand::Undo:
        if (!history.undo(change))
            return false;
        break;
    case FieldCommand::Redo:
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

bool CodeEditor::paste(ImGuiInputTextCallbackData& data)
{
    const bool atPointer = pasteInto == PasteInto::Pointer;
    const std::optional<std::string> pasted =
        takePaste(atPointer ? PasteInto::Pointer : PasteInto::TextField);
    if (!pasted)
        return false;
    auto [start, end] = replacedByPaste(data);
    if (atPointer)
        start = end = pointedOffset();
    const std::optional<std::string> text = pastedText(*pasted, end - start);
    if (!text)
        return false;
    const std::string removed = fieldText.substr(start, end - start);
    replaceInField(data, start, end - start, *text);
    history.record(EditHistory::Change{start, removed, *text}, EditHistory::Kind::Whole);
    return true;
}

std::optional<std::string> CodeEditor::pastedText(const std::string& pasted, std::size_t replaced)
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

void CodeEditor::startPasteAtPointer()
{
    // The text starts a frame's padding inside the field's own window, moved by its scrolling;
    // that window is the last the panel opened.
    const ImVector<ImGuiWindow*>& children = ImGui::GetCurrentWindow()->DC.ChildWindows;
    if (children.empty() || children.back()->ChildId != textFieldId)
        return;
    const ImGuiWindow& field = *children.back();
    const ImVec2 padding = ImGui::GetStyle().FramePadding;
    const ImVec2 pointer = ImGui::GetMousePos();
    pastePoint = Point{pointer.x - (field.Pos.x + padding.x),
                       pointer.y - (field.Pos.y + padding.y - field.Scroll.y)};
    startPaste(PasteInto::Pointer, Clipboard::Selection::Primary);
}

std::size_t CodeEditor::pointedOffset() const
{
    const Point point = pastePoint.value_or(Point{});
    return offsetAt(fieldText, point.x, point.y);
}

// A middle click on the field while it is not active: into its text, which the editing buffer
// takes before the field draws again.
void CodeEditor::pasteIntoInactiveField()
{
    const std::optional<std::string> pasted = takePaste(PasteInto::Pointer);
    const std::size_t at = pointedOffset();
    const std::optional<std::string> text = pasted ? pastedText(*pasted, 0) : std::nullopt;
    if (!text)
        return;
    history.endRun();
    fieldText.insert(at, *text);
    noteShown(*text);
    history.record(EditHistory::Change{at, std::string(), *text}, EditHistory::Kind::Whole);
    contentStale = true;
    modified = !savedFieldText || fieldText != *savedFieldText;
}

void CodeEditor::startPaste(PasteInto into, Clipboard::Selection from)
{
    clipboard.request(from);
    pasteInto = into;
    // An answer at once goes in in this frame.
    followClipboard();
}

void CodeEditor::followClipboard()
{
    switch (clipboard.poll()) {
    case Clipboard::State::Arrived:
        pasteArrived = clipboard.take();
        break;
    case Clipboard::State::Failed:
        editNotice = clipboard.failure();
        pasteInto = PasteInto::None;
        break;
    case Clipboard::State::Idle:
    case Clipboard::State::Waiting:
        break;
    }
}

std::optional<std::string> CodeEditor::takePaste(PasteInto into)
{
    if (pasteInto != into)
        return std::nullopt;
    pasteInto = PasteInto::None;
    return std::exchange(pasteArrived, std::nullopt);
}

void CodeEditor::pasteIntoPath(ImGuiInputTextCallbackData& data)
{
    const std::optional<std::string> pasted = takePaste(PasteInto::PathField);
    if (!pasted)
        return;
    // Every character kept, as a path may hold a tab or a line break; what is not UTF-8, and a
    // zero byte, which a path cannot hold, as U+FFFD. Whole, or not at all.
    std::size_t zeroBytes = 0;
    const std::string text = TextFormat::pathTextOfPaste(*pasted, zeroBytes);
    if (!pasteIntoField(data, text, kPathBufferSize - 1)) {
        noteEdit(false, true, "File Path holds at most 255 bytes");
        return;
    }
    noteShown(text);
}

void CodeEditor::copyFromReadOnly()
{
    const ImGuiInputTextState* state = ImGui::GetInputTextState(textFieldId);
    if (state == nullptr || !state->HasSelection())
        return;
    const auto [start, end] = selectedBytes(*state, fieldText);
    const std::string& document = documentBytes();
    const bool all = start == 0 && end >= fieldText.size();
    const std::string_view copied =
        all ? std::string_view(document) : std::string_view(fieldText).substr(start, end - start);
    std::size_t replaced = 0;
    Clipboard::setText(Clipboard::Selection::Clipboard,
                       TextFormat::clipboardTextOf(copied, replaced));
    if (replaced > 0)
        editNotice = "Copied with U+FFFD for " + sizeText(replaced) +
                     " that the clipboard cannot hold as text";
    else if (all && document.size() > fieldText.size())
        editNotice = "Copied the whole document (" + sizeText(document.size()) + ")";
    else
        editNotice.clear();
}

void CodeEditor::offerSelection()
{
    const ImGuiInputTextState* state = ImGui::GetInputTextState(textFieldId);
    if (ImGui::GetActiveID() != textFieldId || state == nullptr || !state->HasSelection() ||
        ImGui::IsMouseDown(ImGuiMouseButton_Left))
        return;
    const auto [start, end] = selectedBytes(*state, fieldText);
    std::size_t replaced = 0;
    std::string selected = TextFormat::clipboardTextOf(
        std::string_view(fieldText).substr(start, end - start), replaced);
    if (selected.empty() || selected == offeredSelection)
        return;
    offeredSelection = std::move(selected);
    Clipboard::setText(Clipboard::Selection::Primary, offeredSelection);
}

// Puts `text` in place of `length` bytes at `at` in the text field, with the cursor after it.
void CodeEditor::replaceInField(ImGuiInputTextCallbackData& data, std::size_t at,
                                std::size_t length, std::string_view text)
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
}

void CodeEditor::noteEdit(bool edited, bool refused, const char* why)
{
    if (refused)
        editNotice = why;
    else if (edited)
        editNotice.clear();
}

void CodeEditor::requestClose()
{
    if (fileTask->ended())
        endFileWork(false);
    if (fileTask->active()) {
        ask(Question::Busy);
        return;
    }
    if (!modified) {
        closing = true;
        return;
    }
    ask(Question::Close);
    closeAfterSave = false;
}

void CodeEditor::ask(Question asked)
{
    question = asked;
    questionNote.clear();
}

void CodeEditor::save(bool overwriteAsked)
{
    if (!pathGiven())
        return;
    const SaveTarget target = saveTarget(filePath);
    if (!overwriteAsked && target == SaveTarget::AnotherFile) {
        ask(Question::Overwrite);
        return;
    }
    if (!overwriteAsked && target == SaveTarget::ChangedOnDisk) {
        ask(Question::ChangedOnDisk);
        return;
    }
    const char* howSaved = "";
    if (target == SaveTarget::ChangedOnDisk)
        howSaved = " over changes made on disk";
    else if (target == SaveTarget::GoneFromDisk)
        howSaved = " as a new file: the old one had gone from disk";
    startSave(howSaved);
}

void CodeEditor::load()
{
    if (!pathGiven())
        return;
    if (modified) {
        ask(Question::Load);
        return;
    }
    loadNow();
}

bool CodeEditor::pathGiven()
{
    if (!filePath.empty())
        return true;
    std::cerr << "Error: No file path specified!" << std::endl;
    outcome = "No file path specified";
    return false;
}

// The document stays as it is until the read has ended: the field takes no edit meanwhile.
void CodeEditor::loadNow()
{
    fileWork = std::make_unique<FileWork>();
    FileWork& work = *fileWork;
    work.path = filePath;
    fileTask->start(
        [&work](FileProgress& progress) {
            // Taken before the read: a write meanwhile then shows as a change at the next save.
            work.stamp = FileStamp::of(work.path);
            return readWholeFile(work.path, work.bytes, &progress);
        },
        quickWork);
    if (fileTask->ended())
        endFileWork(true);
}

// What a save to `path` would write over, and whether that needs asking first: another file, or
// the document's own file changed by another program since the document last matched it.
CodeEditor::SaveTarget CodeEditor::saveTarget(const std::string& path) const
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path target = fileSystemPath(path);
    const FileStamp onDisk = FileStamp::of(path);
    if (!onDisk.exists()) {
        const bool documentsPlace =
            !documentPath.empty() &&
            fs::absolute(target, error).lexically_normal() ==
                fs::absolute(fileSystemPath(documentPath), error).lexically_normal();
        return documentsPlace && documentStamp.regularFile() ? SaveTarget::GoneFromDisk
                                                             : SaveTarget::Unasked;
    }
    if (onDisk.directory())
        return SaveTarget::Unasked; // the save fails and says so
    if (documentPath.empty() || !fs::equivalent(target, fileSystemPath(documentPath), error))
        return SaveTarget::AnotherFile;
    // A device or a pipe has no stamp of its own to compare.
    if (documentStamp.regularFile() && onDisk != documentStamp)
        return SaveTarget::ChangedOnDisk;
    return SaveTarget::Unasked;
}

void CodeEditor::drawQuestion()
{
    // Each question's last answer keeps things as they are; the one marked first loses nothing.
    QuestionDialog dialog;
    switch (question) {
    case Question::None:
        return;
    case Question::Close:
        dialog = {"Unsaved changes###close",
                  "The document has changes that are not saved. Save them before closing?",
                  "",
                  {"Save", "Close without saving", "Keep editing"},
                  0};
        break;
    case Question::Load:
        dialog = {"Unsaved changes###load",
                  "Loading " + filePath + " drops the changes that are not saved.",
                  "",
                  {"Load anyway", "Keep editing"},
                  1};
        break;
    case Question::Overwrite:
        dialog = {"File exists###overwrite",
                  filePath + " is another file. Overwrite it with this document?",
                  "",
                  {"Overwrite", "Keep editing"},
                  1};
        break;
    case Question::ChangedOnDisk:
        dialog = {"File changed on disk###changed",
                  filePath + " has changed on disk since it was loaded or saved here. Overwrite "
                             "it with this document?",
                  "",
                  {"Overwrite", "Keep editing"},
                  1};
        break;
    case Question::Recovery:
        dialog = {"Unsaved changes kept###recovery",
                  offers.questionText(modified),
                  "",
                  {"Restore", "Discard", "Decide later"},
                  2};
        if (offers.offersDiscardOlder()) {
            dialog.answers.insert(dialog.answers.end() - 1, "Discard all older than this");
            dialog.safeAnswer = 3;
        }
        break;
    case Question::Busy:
        dialog = {"Not finished###busy",
                  fileWorkName() + " is not finished: " + fileTask->progressMade().text() + ".",
                  "",
                  {fileWork->saving ? "Close when saved" : "Stop loading and close",
                   fileWork->saving ? "Keep saving" : "Keep loading"},
                  1};
        break;
    }
    dialog.note = questionNote;
    const int count = static_cast<int>(dialog.answers.size());
    drawQuestionDialog(dialog, markedAnswer, [this, count](int choice) {
        const Question asked = question;
        answer(choice, count);
        return question != asked;
    });
}

void CodeEditor::answer(int choice, int count)
{
    if (choice == count - 1) {
        if (question == Question::Recovery)
            offers.passOver(); // its lock goes; it waits for the next start
        // The name typed to load is no target for the next save: the document's own path
        // comes back into File Path.
        if (question == Question::Load)
            filePath = documentPath;
        question = Question::None;
        closeAfterSave = false;
        return;
    }
    switch (question) {
    case Question::None:
        break;
    case Question::Close:
        if (choice == 1) {
            closing = true;
            question = Question::None;
        } else {
            closeAfterSave = true;
            saveFromQuestion(false);
        }
        break;
    case Question::Load:
        question = Question::None;
        loadNow();
        break;
    case Question::Overwrite:
    case Question::ChangedOnDisk:
        saveFromQuestion(true);
        break;
    case Question::Busy:
        question = Question::None;
        if (fileWork->saving) {
            closeAfterSave = true;
            fileWork->from = Question::Close;
        } else {
            fileTask->cancel();
            fileWork->closeWhenEnded = true;
        }
        break;
    case Question::Recovery:
        answerRecovery(choice, count);
        break;
    }
}

// A save that fails leaves the question open, with the reason inside it.
void CodeEditor::saveFromQuestion(bool overwriteAsked)
{
    const Question asked = question;
    save(overwriteAsked);
    if (question == asked)
        questionNote = outcome;
}

void CodeEditor::offerRecoveryCopies()
{
    offers.find();
    if (std::string notices = offers.takeNotices(); !notices.empty())
        outcome = std::move(notices);
}

// Restore, Discard, Discard all older than this (of four); the question for the next copy comes
// in the next frame. Discarding the older ones leaves this one asked.
void CodeEditor::answerRecovery(int choice, int count)
{
    if (count == 4 && choice == 2) {
        discardOlderOffered();
        return;
    }
    if (choice == 0)
        restoreOffered();
    else
        discardOffered();
    question = Question::None;
}

// The copy's text becomes the document, unsaved, and its slot this editor's recovery copy. The
// text of a copy that could not be read whole matches no file: a save to its file asks first.
void CodeEditor::restoreOffered()
{
    // Changes restored before are kept as they stand, for the next start.
    if (modified)
        updateRecoveryCopy(true);
    RecoveryOffers::Taken taken = offers.take();
    const bool whole = taken.damage.empty();
    takeDocument(std::move(taken.copy.bytes), whole ? taken.copy.path : std::string(),
                 whole ? taken.copy.stamp : FileStamp());
    filePath = taken.copy.path;
    // What the file on disk holds is not known to match any text: unsaved until a save.
    savedFieldText.reset();
    modified = true;
    refill(editingBuffer(), fieldText);
    forgetFieldState(textFieldId);
    recovery->adopt(std::move(taken.slot));
    copyKept = true;
    copiedFieldText = format.readOnly() ? std::string() : fieldText;
    copyDue = kNever;
    outcome = whole ? "Restored unsaved changes to " + taken.copy.documentName()
                    : "Restored what could be read of the changes to " + taken.copy.documentName() +
                          ": " + taken.damage;
}

void CodeEditor::discardOffered()
{
    const std::string path = offers.offeredCopyPath();
    if (const std::error_code error = offers.discard()) {
        std::cerr << "Failed to remove recovery copy: " << path << std::endl;
        outcome = "Recovery copy not removed: " + error.message();
    }
}

void CodeEditor::discardOlderOffered()
{
    std::size_t discarded = 0;
    const std::error_code error = offers.discardOlder(discarded);
    outcome = "Discarded " + std::to_string(discarded) + " older recovery " +
              (discarded == 1 ? "copy" : "copies");
    if (error) {
        std::string folder;
        RecoverySlot::folder(folder);
        std::cerr << "Failed to remove recovery copies: " << folder << std::endl;
        outcome += "; some not removed: " + error.message();
    }
    markedAnswer = 2; // Decide later, as the answers are three again
}

void CodeEditor::keepUnsavedWork()
{
    // A load is dropped, a save ends where the old file is still whole.
    if (fileTask->active()) {
        fileTask->cancel();
        endFileWork(false);
    }
    updateRecoveryCopy(true);
    recovery->finish();
    reportRecoveryFailure();
}

double CodeEditor::nextFrameIn() const
{
    // A failure the thread met is shown at once, as is the end of a load or a save.
    if (recovery->failureWaiting() || fileTask->ended())
        return 0.0;
    if (clipboard.waiting())
        return kClipboardPoll;
    const double copy = copyDue == kNever ? kNever : std::max(0.0, copyDue - ImGui::GetTime());
    return fileTask->active() ? std::min(copy, kProgressInterval) : copy;
}

void CodeEditor::wakeWhenFileWorkEnds(std::function<void()> wake)
{
    recovery->wakeWith(wake);
    fileTask->wakeWith(std::move(wake));
}

void CodeEditor::noteShownTextWith(std::function<void(const std::string&)> note)
{
    shownTextNote = std::move(note);
}

void CodeEditor::noteShown(const std::string& text) const
{
    if (shownTextNote)
        shownTextNote(text);
}

void CodeEditor::keepUnsavedWorkUndrawn()
{
    if (copyDue != kNever)
        updateRecoveryCopy(true);
}

void CodeEditor::updateRecoveryCopy(bool atOnce)
{
    if (!modified || closing) {
        if (copyKept)
            recovery->drop();
        copyKept = false;
        copiedFieldText.clear();
        copyDue = kNever;
    } else if (copyKept && (format.readOnly() || fieldText == copiedFieldText)) {
        copyDue = kNever; // the copy kept holds this text
    } else if (atOnce || ImGui::GetTime() >= copyDue) {
        writeRecoveryCopy();
    } else if (copyDue == kNever) {
        copyDue = ImGui::GetTime() + kRecoveryDelay;
    }
}

void CodeEditor::writeRecoveryCopy()
{
    RecoveryCopy copy;
    copy.bytes = documentBytes();
    copy.path = absolutePath(documentPath);
    copy.time = static_cast<std::int64_t>(std::time(nullptr));
    copy.stamp = documentStamp;
    recovery->keep(copy.encode());
    copyKept = true;
    copiedFieldText = fieldText;
    copyDue = kNever;
}

const std::string& CodeEditor::documentBytes() const
{
    if (contentStale)
        format.putInFileBytes(fieldText, content);
    contentStale = false;
    return content;
}

void CodeEditor::reportRecoveryFailure()
{
    if (const std::string failure = recovery->takeFailure(); !failure.empty()) {
        std::cerr << failure << std::endl;
        outcome = failure;
    }
    // A failure's line goes once a copy is written again.
    if (recovery->takeRecovered() && outcome.rfind(RecoveryKeeper::kNotKept, 0) == 0)
        outcome.clear();
}

void CodeEditor::loadFile(const std::string& path)
{
    // Taken before the read: a write meanwhile then shows as a change at the next save.
    const FileStamp stamp = FileStamp::of(path);
    std::string text;
    const std::error_code error = readWholeFile(path, text);
    loaded(path, error, std::move(text), stamp);
}

void CodeEditor::loaded(const std::string& path, const std::error_code& error, std::string bytes,
                        const FileStamp& stamp)
{
    // A file larger than memory, or an endless one, fails like an unreadable one: the document
    // and its edits stay.
    if (error) {
        loadFailed(path, error);
        return;
    }
    takeDocument(std::move(bytes), path, stamp);
    savedFieldText = fieldText;
    modified = false;
    outcome = "Loaded " + path + " (" + sizeText(content.size()) + ")";
}

// The document becomes `bytes`, of the file at `path` as `stamp` found it, with a new history.
void CodeEditor::takeDocument(std::string bytes, const std::string& path, const FileStamp& stamp)
{
    content = std::move(bytes);
    contentStale = false;
    format = TextFormat(content, fieldText);
    noteShown(fieldText);
    documentPath = path;
    documentStamp = stamp;
    history.clear();
}

void CodeEditor::loadFailed(const std::string& path, const std::error_code& error)
{
    std::cerr << "Failed to load file: " << path << std::endl;
    outcome = "Failed to load " + path + ": " + error.message();
}

void CodeEditor::saveFile(const std::string& path)
{
    writeDocument(path);
}

std::error_code CodeEditor::writeDocument(const std::string& path, const char* howSaved)
{
    const std::error_code error = saveFileSafely(path, documentBytes());
    savedTo(path, error, howSaved);
    return error;
}

void CodeEditor::savedTo(const std::string& path, const std::error_code& error,
                         const char* howSaved)
{
    if (error) {
        std::cerr << "Failed to save file: " << path << std::endl;
        outcome = "Failed to save " + path + ": " + error.message();
        return;
    }
    documentPath = path;
    documentStamp = FileStamp::of(path);
    savedFieldText = fieldText;
    modified = false;
    // Undo can stop at the text as saved.
    history.endRun();
    outcome = "Saved " + path + " (" + sizeText(content.size()) + ")" + howSaved;
}

// ---- Loads and saves that take longer than a frame

// The document's bytes stay as they are until the save has ended: the field takes no edit
// meanwhile.
void CodeEditor::startSave(const char* howSaved)
{
    fileWork = std::make_unique<FileWork>();
    FileWork& work = *fileWork;
    work.saving = true;
    work.path = filePath;
    work.howSaved = howSaved;
    work.from = question;
    const std::string& bytes = documentBytes();
    fileTask->start(
        [&work, &bytes](FileProgress& progress) {
            return saveFileSafely(work.path, bytes, &progress);
        },
        quickWork);
    if (fileTask->ended()) {
        endFileWork(true);
        return;
    }
    // The question that asked for it gives way to the progress line and its Cancel.
    question = Question::None;
}

void CodeEditor::endFileWork(bool quick)
{
    const bool cancelled = fileTask->cancelled();
    const std::error_code error = fileTask->take();
    const std::unique_ptr<FileWork> work = std::move(fileWork);
    const bool closeAsked = question == Question::Busy || work->closeWhenEnded;
    if (question == Question::Busy)
        question = Question::None;
    // A load cancelled is dropped whatever it read; a save, where its new file took the old one's
    // place already, is done.
    if (cancelled && (!work->saving || error == std::errc::operation_canceled)) {
        closeAfterSave = false;
        outcome = work->saving ? "Save to " + work->path + " cancelled: the file is as it was"
                               : "Load of " + work->path + " cancelled";
    } else if (work->saving) {
        saveEnded(*work, error, quick);
    } else {
        loaded(work->path, error, std::move(work->bytes), work->stamp);
        refill(editingBuffer(), fieldText);
        forgetFieldState(textFieldId);
    }
    if (closeAsked && !closing) {
        requestClose();
        questionNote = error && !cancelled ? outcome : std::string();
    }
}

void CodeEditor::saveEnded(const FileWork& work, const std::error_code& error, bool quick)
{
    savedTo(work.path, error, work.howSaved);
    if (error) {
        // In its own frame whatever was asked stays open; later it is asked again.
        if (!quick && work.from != Question::None) {
            ask(work.from);
            questionNote = outcome;
        }
        return;
    }
    question = Question::None;
    closing = closeAfterSave;
}

// Under Save and Load, where they were clicked.
void CodeEditor::drawFileWork()
{
    if (ImGui::Button("Cancel"))
        fileTask->cancel();
    ImGui::SameLine();
    // "Loading big.bin: 1.2 of 4.0 GiB"
    const std::string line = fileWorkName() + ": " + fileTask->progressMade().text();
    ImGui::TextUnformatted(line.c_str());
}

// "Loading big.bin"
std::string CodeEditor::fileWorkName() const
{
    return (fileWork->saving ? "Saving " : "Loading ") + fileWork->path;
}
