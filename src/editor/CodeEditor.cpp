// The "Code Editor" panel: its fields, its buttons and keys, the questions it asks before work
// would be lost, and the recovery copy of its unsaved work.

#include "CodeEditor.h"
#include "DisplayScale.h"
#include "FileRead.h"
#include "FileTask.h"
#include "ImGuiVersion.h"
#include "PanelReach.h"
#include "PathPaste.h"
#include "QuestionDialog.h"
#include "RecoveryKeeper.h"
#include "SafeSave.h"
#include "SizeText.h"
#include "TextFormat.h"
#include "Utf8Path.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <limits>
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

// One static editing buffer for the process, made on first use, and the revision of the text
// it holds: it needs no refill but where another editor, or a load, filled it. Revisions are
// the process's, so another editor's text never passes for this one's.
struct EditingBuffer {
    static constexpr std::uint64_t kUnknown = std::numeric_limits<std::uint64_t>::max();
    std::vector<char> bytes = std::vector<char>(TextFormat::kFieldCapacity);
    std::uint64_t holds = TextField::kEmptyText;
};

EditingBuffer& editingBuffer()
{
    static EditingBuffer buffer;
    return buffer;
}

void refill(EditingBuffer& buffer, const TextField& field)
{
    std::fill(buffer.bytes.begin(), buffer.bytes.end(), '\0');
    const std::string& text = field.text();
    text.copy(buffer.bytes.data(), std::min(text.size(), buffer.bytes.size() - 1));
    buffer.holds = field.revision();
}

// The field keeps its own copy of the text while it is active, and would write it back over the
// new text at the next frame: forgetting it makes the field let go. An owner of 0 is the state of
// a field never used.
void forgetFieldState(ImGuiID field)
{
    if (ImGuiInputTextState* state = ImGui::GetInputTextState(field))
        state->ID = 0;
}

// Why File Path refused a character or a paste.
constexpr char kPathFull[] = "File Path holds at most 255 bytes";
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
    EditingBuffer& textBuffer = editingBuffer();
    if (!textFieldActive && textBuffer.holds != field.revision() && !documentBytes().empty())
        refill(textBuffer, field);

    // Tab is text here, not a way out of the field. The panel keeps the history itself: the
    // field's own loses track of edits larger than its store and then writes out of bounds.
    ImGuiInputTextFlags textFlags =
        ImGuiInputTextFlags_AllowTabInput | ImGuiInputTextFlags_NoUndoRedo | kFollowedField;
    const TextFormat& format = document.format();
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
    // A field active in this frame or the last writes its own copy of the text into the buffer:
    // the field's text where the panel followed it in this frame.
    const bool fieldMayWrite = textFieldActive || field.followedInTheLastFrame();
    ImGui::InputTextMultiline(kTextFieldLabel, textBuffer.bytes.data(), textBuffer.bytes.size(),
                              textSize, textFlags, &CodeEditor::textFieldCallback, this);
    if (fieldMayWrite || ImGui::GetActiveID() == textFieldId)
        textBuffer.holds = field.followedThisFrame() ? field.revision() : EditingBuffer::kUnknown;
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
    if (document.modified())
        ImGui::TextUnformatted("Unsaved changes");
    if (format.readOnly())
        ImGui::TextUnformatted(format.readOnlyNotice().c_str());
    if (!field.notice().empty())
        ImGui::TextUnformatted(field.notice().c_str());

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

int CodeEditor::pathFieldCallback(ImGuiInputTextCallbackData* data)
{
    CodeEditor& editor = *static_cast<CodeEditor*>(data->UserData);
    if (data->EventFlag == ImGuiInputTextFlags_CallbackCharFilter)
        return editor.field.pathTakes(data->EventChar, editor.filePath.size(), kPathBufferSize - 1)
                   ? 0
                   : 1;
    if (editor.pasteArrived && editor.pasteInto == PasteInto::PathField)
        editor.pasteIntoPath(*data);
    const bool edited = std::string_view(data->Buf, data->BufTextLen) != editor.filePath;
    editor.field.followPath(*data, edited, kPathFull);
    return 0;
}

int CodeEditor::textFieldCallback(ImGuiInputTextCallbackData* data)
{
    CodeEditor& editor = *static_cast<CodeEditor*>(data->UserData);
    // A read-only field edits nothing; before 1.91.2 its callback's text is not even its own.
    if (editor.document.format().readOnly() || editor.fileTask->active())
        return 0;
    if (data->EventFlag == ImGuiInputTextFlags_CallbackCharFilter)
        return editor.field.takes(data->EventChar) ? 0 : 1;
    editor.followTextField(*data);
    return 0;
}

// Once a frame while the text field is active: the field follows what it changed, then carries
// out the panel's command, with the paste that came for it.
void CodeEditor::followTextField(ImGuiInputTextCallbackData& data)
{
    std::optional<TextField::Paste> pasted;
    if (fieldCommand == FieldCommand::Paste) {
        const bool atPointer = pasteInto == PasteInto::Pointer;
        if (std::optional<std::string> text =
                takePaste(atPointer ? PasteInto::Pointer : PasteInto::TextField))
            pasted = TextField::Paste{std::move(*text),
                                      atPointer ? pastePoint.value_or(TextField::Point{})
                                                : std::optional<TextField::Point>()};
    }
    const std::uint64_t before = field.revision();
    field.follow(data, fieldCommand, std::move(pasted));
    if (field.revision() != before)
        document.edited(field);
}

void CodeEditor::startPasteAtPointer()
{
    // The text starts a frame's padding inside the field's own window, moved by its scrolling;
    // that window is the last the panel opened.
    const ImVector<ImGuiWindow*>& children = ImGui::GetCurrentWindow()->DC.ChildWindows;
    if (children.empty() || children.back()->ChildId != textFieldId)
        return;
    const ImGuiWindow& fieldWindow = *children.back();
    const ImVec2 padding = ImGui::GetStyle().FramePadding;
    const ImVec2 pointer = ImGui::GetMousePos();
    pastePoint =
        TextField::Point{pointer.x - (fieldWindow.Pos.x + padding.x),
                         pointer.y - (fieldWindow.Pos.y + padding.y - fieldWindow.Scroll.y)};
    startPaste(PasteInto::Pointer, Clipboard::Selection::Primary);
}

// A middle click on the field while it is not active: into its text, which the editing buffer
// takes before the field draws again.
void CodeEditor::pasteIntoInactiveField()
{
    const std::optional<std::string> pasted = takePaste(PasteInto::Pointer);
    if (pasted && field.pasteAt(*pasted, pastePoint.value_or(TextField::Point{})))
        document.edited(field);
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
        field.setNotice(clipboard.failure());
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
        field.noteEdit(false, true, kPathFull);
        return;
    }
    field.noteShown(text);
}

void CodeEditor::copyFromReadOnly()
{
    const ImGuiInputTextState* state = ImGui::GetInputTextState(textFieldId);
    if (state == nullptr || !state->HasSelection())
        return;
    const std::string& fieldText = field.text();
    const auto [start, end] = selectedBytes(*state, fieldText);
    const std::string& bytes = documentBytes();
    const bool all = start == 0 && end >= fieldText.size();
    const std::string_view copied =
        all ? std::string_view(bytes) : std::string_view(fieldText).substr(start, end - start);
    std::size_t replaced = 0;
    Clipboard::setText(Clipboard::Selection::Clipboard,
                       TextFormat::clipboardTextOf(copied, replaced));
    if (replaced > 0)
        field.setNotice("Copied with U+FFFD for " + sizeText(replaced) +
                        " that the clipboard cannot hold as text");
    else if (all && bytes.size() > fieldText.size())
        field.setNotice("Copied the whole document (" + sizeText(bytes.size()) + ")");
    else
        field.setNotice(std::string());
}

void CodeEditor::offerSelection()
{
    const ImGuiInputTextState* state = ImGui::GetInputTextState(textFieldId);
    // A selection made anew is offered anew, though its text be the same: another program may
    // have taken the selection meanwhile.
    if (ImGui::GetActiveID() == textFieldId && state != nullptr && !state->HasSelection())
        offeredSelection.clear();
    if (ImGui::GetActiveID() != textFieldId || state == nullptr || !state->HasSelection() ||
        ImGui::IsMouseDown(ImGuiMouseButton_Left))
        return;
    const auto [start, end] = selectedBytes(*state, field.text());
    std::size_t replaced = 0;
    std::string selected = TextFormat::clipboardTextOf(
        std::string_view(field.text()).substr(start, end - start), replaced);
    if (selected.empty() || selected == offeredSelection)
        return;
    offeredSelection = std::move(selected);
    Clipboard::setText(Clipboard::Selection::Primary, offeredSelection);
}

void CodeEditor::requestClose()
{
    if (fileTask->ended())
        endFileWork(false);
    if (fileTask->active()) {
        ask(Question::Busy);
        return;
    }
    if (!document.modified()) {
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
    if (document.modified()) {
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
    const std::string& documentPath = document.path();
    const FileStamp& documentStamp = document.stamp();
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
                  offers.questionText(document.modified()),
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
            filePath = document.path();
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
    if (document.modified())
        updateRecoveryCopy(true);
    RecoveryOffers::Taken taken = offers.take();
    const bool whole = taken.damage.empty();
    document.take(std::move(taken.copy.bytes), whole ? taken.copy.path : std::string(),
                  whole ? taken.copy.stamp : FileStamp(), field);
    filePath = taken.copy.path;
    // What the file on disk holds is not known to match any text: unsaved until a save.
    document.restored();
    refill(editingBuffer(), field);
    forgetFieldState(textFieldId);
    recovery->adopt(std::move(taken.slot));
    copyKept = true;
    copiedRevision = field.revision();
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
    field.noteShownTextWith(std::move(note));
}

void CodeEditor::keepUnsavedWorkUndrawn()
{
    if (copyDue != kNever)
        updateRecoveryCopy(true);
}

void CodeEditor::updateRecoveryCopy(bool atOnce)
{
    if (!document.modified() || closing) {
        if (copyKept)
            recovery->drop();
        copyKept = false;
        copyDue = kNever;
    } else if (copyKept && (document.format().readOnly() || field.revision() == copiedRevision)) {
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
    copy.path = absolutePath(document.path());
    copy.time = static_cast<std::int64_t>(std::time(nullptr));
    copy.stamp = document.stamp();
    recovery->keep(copy.encode());
    copyKept = true;
    copiedRevision = field.revision();
    copyDue = kNever;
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
    document.take(std::move(bytes), path, stamp, field);
    document.loaded(field);
    outcome = "Loaded " + path + " (" + sizeText(documentBytes().size()) + ")";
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
    document.savedTo(path, field);
    // Undo can stop at the text as saved.
    field.endRun();
    outcome = "Saved " + path + " (" + sizeText(documentBytes().size()) + ")" + howSaved;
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
        refill(editingBuffer(), field);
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
