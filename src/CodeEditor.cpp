// The "Code Editor" panel: its fields, its buttons and keys, the questions it asks before work
// would be lost, and the recovery copy of its unsaved work.

#include "CodeEditor.h"
#include "CharacterWidth.h"
#include "DisplayScale.h"
#include "FallbackFonts.h"
#include "FileRead.h"
#include "RecoveryKeeper.h"
#include "SafeSave.h"
#include "Utf8Path.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t kPathBufferSize = 256;
constexpr int kTextFieldLines = 16;
constexpr char kTextFieldLabel[] = "##Code Editor";
// The lines that say a field is full name its capacity.
static_assert(kPathBufferSize == 256 && TextFormat::kFieldCapacity == 16384);
// A recovery copy is written this long after the edit that first differs from the last one.
constexpr double kRecoveryDelay = 1.5;

// The keys the panel answers to. Before 1.87 Dear ImGui knows keys only by the backend's own
// index, which the named keys map to, and which for GLFW is the key's code: a letter's is its
// capital's ASCII code.
#if IMGUI_VERSION_NUM >= 18700
using Key = ImGuiKey;
Key namedKey(ImGuiKey key)
{
    return key;
}
constexpr ImGuiKey kKeypadEnter = ImGuiKey_KeypadEnter;
constexpr Key kLetterS = ImGuiKey_S;
#else
using Key = int;
Key namedKey(ImGuiKey key)
{
    return ImGui::GetKeyIndex(key);
}
constexpr ImGuiKey kKeypadEnter = ImGuiKey_KeyPadEnter;
constexpr Key kLetterS = 'S';
#endif

bool keyPressed(ImGuiKey key, bool repeat = false)
{
    return ImGui::IsKeyPressed(namedKey(key), repeat);
}
bool escapePressed()
{
    return keyPressed(ImGuiKey_Escape);
}
bool enterPressed()
{
    return keyPressed(ImGuiKey_Enter) || keyPressed(kKeypadEnter);
}
bool saveShortcutPressed()
{
    return ImGui::GetIO().KeyCtrl && ImGui::IsKeyPressed(kLetterS, false);
}

// The colour of the keyboard's mark, renamed in 1.91.4.
#if IMGUI_VERSION_NUM >= 19140
constexpr ImGuiCol kMarkColour = ImGuiCol_NavCursor;
#else
constexpr ImGuiCol kMarkColour = ImGuiCol_NavHighlight;
#endif

// In a question, as in a desktop's dialogs: Tab (Shift+Tab back) and the arrows move the mark
// from answer to answer, Enter and Space press the marked one.
int markStep()
{
    int step = 0;
    if (keyPressed(ImGuiKey_Tab, true))
        step += ImGui::GetIO().KeyShift ? -1 : 1;
    if (keyPressed(ImGuiKey_RightArrow, true) || keyPressed(ImGuiKey_DownArrow, true))
        ++step;
    if (keyPressed(ImGuiKey_LeftArrow, true) || keyPressed(ImGuiKey_UpArrow, true))
        --step;
    return step;
}

bool pressKeyPressed()
{
    return enterPressed() || keyPressed(ImGuiKey_Space);
}

// A frame around the last item, as the keyboard's focus is drawn, outside the item so that
// the item itself looks as ever.
void markLastItem()
{
    const float gap = 2.0f * DisplayScale::gui();
    const float thickness = 2.0f * DisplayScale::gui();
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->PushClipRectFullScreen();
    draw->AddRect(ImVec2(min.x - gap, min.y - gap), ImVec2(max.x + gap, max.y + gap),
                  ImGui::GetColorU32(kMarkColour), ImGui::GetStyle().FrameRounding, 0, thickness);
    draw->PopClipRect();
}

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
#if IMGUI_VERSION_NUM >= 18900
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
#if IMGUI_VERSION_NUM < 18900
        for (const auto& [key, downTime] : kept)
            ImGui::GetIO().KeysDownDuration[key] = downTime;
        kept.clear();
#endif
    }

private:
    bool fieldActive;
#if IMGUI_VERSION_NUM < 18900
    std::vector<std::pair<Key, float>> kept;
#endif
};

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

std::string offeredName(const RecoveryCopy& copy)
{
    return copy.path.empty() ? "a new document" : copy.documentName();
}

} // namespace

CodeEditor::CodeEditor() : recovery(std::make_unique<RecoveryKeeper>()) {}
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
    ImGui::Begin("Code Editor");
    // In the outcome line from this frame on.
    reportRecoveryFailure();

    static char filePathBuffer[kPathBufferSize];
    std::memset(filePathBuffer, 0, sizeof filePathBuffer);
    filePath.copy(filePathBuffer, std::min(filePath.size(), sizeof filePathBuffer - 1));
    // The path field pastes as Dear ImGui does, a paste that does not fit not at all: its
    // characters are counted, not refused one by one.
    pathWatch.pasting = fieldCommandPressed() == FieldCommand::Paste;
    if (ImGui::InputText("File Path", filePathBuffer, sizeof filePathBuffer, kFollowedField,
                         &CodeEditor::pathFieldCallback, this))
        filePath = filePathBuffer;
    // Enter leaves the field in the frame it is pressed.
    const bool loadFromPathField = ImGui::IsItemDeactivated() && enterPressed();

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
    if (format.readOnly())
        textFlags |= ImGuiInputTextFlags_ReadOnly;
    const ImVec2 textSize(-FLT_MIN, ImGui::GetTextLineHeight() * kTextFieldLines);
    fieldCommand =
        textFieldActive && !format.readOnly() ? fieldCommandPressed() : FieldCommand::None;
    KeysKeptFromField kept(textFieldId);
    kept.keep(namedKey(ImGuiKey_Escape));
    kept.keep(namedKey(ImGuiKey_V));
    if (fieldCommand == FieldCommand::Paste)
        kept.keep(namedKey(ImGuiKey_Insert));
    ImGui::InputTextMultiline(kTextFieldLabel, textBuffer.data(), textBuffer.size(), textSize,
                              textFlags, &CodeEditor::textFieldCallback, this);
    kept.giveBack();

    const bool saveClicked = ImGui::Button("Save");
    ImGui::SameLine();
    const bool loadClicked = ImGui::Button("Load");
    if (!outcome.empty()) {
        ImGui::SameLine();
        ImGui::TextUnformatted(outcome.c_str());
    }
    if (modified)
        ImGui::TextUnformatted("Unsaved changes");
    if (format.readOnly())
        ImGui::TextUnformatted(format.readOnlyNotice().c_str());
    if (!editNotice.empty())
        ImGui::TextUnformatted(editNotice.c_str());

    if (question == Question::None) {
        if (saveClicked || saveShortcutPressed())
            save(false);
        else if (loadClicked || loadFromPathField)
            load();
    }
    if (question == Question::None && !offers.empty() && !closing)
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
    // Typed characters replace the selection, then go in one after the other.
    const std::size_t size = utf8Size(character);
    const bool fits = length - selected() + typed + size <= capacity;
    dropped = dropped || !fits;
    if (!fits && !pasting)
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
    const bool edited = std::string_view(data->Buf, data->BufTextLen) != editor.filePath;
    editor.noteEdit(edited, watch.dropped, "File Path holds at most 255 bytes");
    watch.endFrame(*data);
    return 0;
}

int CodeEditor::textFieldCallback(ImGuiInputTextCallbackData* data)
{
    CodeEditor& editor = *static_cast<CodeEditor*>(data->UserData);
    // A read-only field edits nothing; before 1.91.2 its callback's text is not even its own.
    if (editor.format.readOnly())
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
    bool edited = false;
    if (!wasActive)
        history.endRun();
    if (now != fieldText) {
        const EditHistory::Change change =
            EditHistory::between(fieldText, now, static_cast<std::size_t>(data.CursorPos));
        history.record(
            change, EditHistory::kindOf(change, static_cast<std::size_t>(watch.cursor),
                                        wasActive && watch.selectionStart != watch.selectionEnd));
        fieldText.replace(change.at, change.removed.size(), change.inserted);
        edited = true;
    } else if (wasActive &&
               (data.CursorPos != watch.cursor || data.SelectionStart != watch.selectionStart ||
                data.SelectionEnd != watch.selectionEnd)) {
        history.endRun();
    }
    noteEdit(edited, watch.dropped, "The editor holds at most 16383 bytes");
    if (carryOut(fieldCommand, data))
        edited = true;
    if (edited) {
        contentStale = true;
        modified = !savedFieldText || fieldText != *savedFieldText;
    }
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
    const char* clipboard = ImGui::GetClipboardText();
    if (clipboard == nullptr || *clipboard == '\0')
        return false;
    const std::string text = TextFormat::fieldTextOfPaste(clipboard);
    // Without a selection its ends are equal, wherever the cursor is.
    const bool selection = data.SelectionStart != data.SelectionEnd;
    const auto start = static_cast<std::size_t>(
        selection ? std::min(data.SelectionStart, data.SelectionEnd) : data.CursorPos);
    const auto end = static_cast<std::size_t>(
        selection ? std::max(data.SelectionStart, data.SelectionEnd) : data.CursorPos);
    constexpr std::size_t kFieldText = TextFormat::kFieldCapacity - 1;
    if (fieldText.size() - (end - start) + text.size() > kFieldText) {
        const std::string why = "Paste refused: " + sizeText(text.size()) +
                                (text.size() == 1 ? " does" : " do") +
                                " not fit; the editor holds " + std::to_string(kFieldText);
        noteEdit(false, true, why.c_str());
        return false;
    }
    const std::string removed = fieldText.substr(start, end - start);
    replaceInField(data, start, end - start, text);
    history.record(EditHistory::Change{start, removed, text}, EditHistory::Kind::Whole);
    noteEdit(true, false, nullptr);
    return true;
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
        FallbackFonts::noteText(std::string(text));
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
    // What loses nothing: Save when closing, the last answer (Keep editing, Decide later) in
    // the others.
    markedAnswer = asked == Question::Close ? 0 : asked == Question::Recovery ? 2 : 1;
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
    if (writeDocument(filePath, howSaved))
        return; // whatever was asked stays open
    question = Question::None;
    closing = closeAfterSave;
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

void CodeEditor::loadNow()
{
    loadFile(filePath);
    refill(editingBuffer(), fieldText);
    forgetFieldState(textFieldId);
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
    // Each question's last answer keeps things as they are, and Escape gives it too.
    static const char* const kCloseAnswers[] = {"Save", "Close without saving", "Keep editing"};
    static const char* const kLoadAnswers[] = {"Load anyway", "Keep editing"};
    static const char* const kOverwriteAnswers[] = {"Overwrite", "Keep editing"};
    static const char* const kRecoveryAnswers[] = {"Restore", "Discard", "Decide later"};
    const char* title = nullptr;
    std::string text;
    const char* const* answers = nullptr;
    int count = 2;
    switch (question) {
    case Question::None:
        return;
    case Question::Close:
        title = "Unsaved changes###close";
        text = "The document has changes that are not saved. Save them before closing?";
        answers = kCloseAnswers;
        count = 3;
        break;
    case Question::Load:
        title = "Unsaved changes###load";
        text = "Loading " + filePath + " drops the changes that are not saved.";
        answers = kLoadAnswers;
        break;
    case Question::Overwrite:
        title = "File exists###overwrite";
        text = filePath + " is another file. Overwrite it with this document?";
        answers = kOverwriteAnswers;
        break;
    case Question::ChangedOnDisk:
        title = "File changed on disk###changed";
        text = filePath + " has changed on disk since it was loaded or saved here. Overwrite "
                          "it with this document?";
        answers = kOverwriteAnswers;
        break;
    case Question::Recovery:
        title = "Unsaved changes kept###recovery";
        text = "Unsaved changes to " + offeredName(offers.front().copy) + " from " +
               offers.front().copy.localTime() + " were kept when the editor stopped.";
        if (modified)
            text += "\nRestoring them keeps the changes now in the editor for the next start.";
        answers = kRecoveryAnswers;
        count = 3;
        break;
    }
    // The keys that opened a question (Enter in File Path) do not answer it too.
    const bool opening = !ImGui::IsPopupOpen(title);
    if (opening)
        ImGui::OpenPopup(title);
    if (!ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize))
        return;
    ImGui::TextUnformatted(text.c_str());
    if (!questionNote.empty())
        ImGui::TextUnformatted(questionNote.c_str());
    int choice = -1;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            ImGui::SameLine();
        if (ImGui::Button(answers[i]))
            choice = i;
        if (i == markedAnswer)
            markLastItem();
    }
    if (choice < 0 && !opening) {
        if (escapePressed())
            choice = count - 1;
        else if (pressKeyPressed())
            choice = markedAnswer;
        else
            markedAnswer = ((markedAnswer + markStep()) % count + count) % count;
    }
    const Question asked = question;
    if (choice >= 0)
        answer(choice, count);
    if (question != asked)
        ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

void CodeEditor::answer(int choice, int count)
{
    if (choice == count - 1) {
        if (question == Question::Recovery)
            offers.erase(offers.begin()); // its lock goes; it waits for the next start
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
    case Question::Recovery:
        if (choice == 0)
            restoreOffered();
        else
            discardOffered();
        offers.erase(offers.begin());
        question = Question::None;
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
    std::error_code error;
    std::vector<RecoverySlot> left = RecoverySlot::claimLeft(error);
    if (error) {
        std::string folder;
        RecoverySlot::folder(folder);
        std::cerr << "Failed to read recovery copies: " << folder << std::endl;
        outcome = "Recovery copies not read: " + error.message();
    }
    for (RecoverySlot& slot : left) {
        std::string file;
        RecoveryCopy copy;
        if (readWholeFile(slot.copyPath(), file) || !RecoveryCopy::decode(file, copy)) {
            // Left as it is: it may be a later editor's format.
            std::cerr << "Failed to read recovery copy: " << slot.copyPath() << std::endl;
            continue;
        }
        offers.push_back(Offer{std::move(slot), std::move(copy)});
    }
    std::stable_sort(offers.begin(), offers.end(),
                     [](const Offer& a, const Offer& b) { return a.copy.time < b.copy.time; });
}

// The copy's text becomes the document, unsaved, and its slot this editor's recovery copy.
void CodeEditor::restoreOffered()
{
    // Changes restored before are kept as they stand, for the next start.
    if (modified)
        updateRecoveryCopy(true);
    Offer& offer = offers.front();
    const std::string name = offeredName(offer.copy);
    takeDocument(std::move(offer.copy.bytes), offer.copy.path, offer.copy.stamp);
    filePath = offer.copy.path;
    // What the file on disk holds is not known to match any text: unsaved until a save.
    savedFieldText.reset();
    modified = true;
    refill(editingBuffer(), fieldText);
    forgetFieldState(textFieldId);
    recovery->adopt(std::move(offer.slot));
    copyKept = true;
    copiedFieldText = format.readOnly() ? std::string() : fieldText;
    copyDue = kNever;
    outcome = "Restored unsaved changes to " + name;
}

void CodeEditor::discardOffered()
{
    if (const std::error_code error = offers.front().slot.remove()) {
        std::cerr << "Failed to remove recovery copy: " << offers.front().slot.copyPath()
                  << std::endl;
        outcome = "Recovery copy not removed: " + error.message();
    }
}

void CodeEditor::keepUnsavedWork()
{
    updateRecoveryCopy(true);
    recovery->finish();
    reportRecoveryFailure();
}

double CodeEditor::nextFrameIn() const
{
    // A failure the thread met is shown at once.
    if (recovery->failureWaiting())
        return 0.0;
    return copyDue == kNever ? kNever : std::max(0.0, copyDue - ImGui::GetTime());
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
    const std::string failure = recovery->takeFailure();
    if (failure.empty())
        return;
    std::cerr << failure << std::endl;
    outcome = failure;
}

void CodeEditor::loadFile(const std::string& path)
{
    // Taken before the read: a write meanwhile then shows as a change at the next save.
    const FileStamp stamp = FileStamp::of(path);
    // A file larger than memory, or an endless one, fails like an unreadable one: the document
    // and its edits stay.
    std::string text;
    if (const std::error_code error = readWholeFile(path, text)) {
        loadFailed(path, error);
        return;
    }
    takeDocument(std::move(text), path, stamp);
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
    FallbackFonts::noteText(fieldText);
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
    if (error) {
        std::cerr << "Failed to save file: " << path << std::endl;
        outcome = "Failed to save " + path + ": " + error.message();
        return error;
    }
    documentPath = path;
    documentStamp = FileStamp::of(path);
    savedFieldText = fieldText;
    modified = false;
    // Undo can stop at the text as saved.
    history.endRun();
    outcome = "Saved " + path + " (" + sizeText(content.size()) + ")" + howSaved;
    return error;
}
