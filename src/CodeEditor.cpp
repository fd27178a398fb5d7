// The "Code Editor" panel: its fields, its buttons and keys, the questions it asks before work
// would be lost, and the recovery copy of its unsaved work.

#include "CodeEditor.h"
#include "FileRead.h"
#include "RecoveryKeeper.h"
#include "SafeSave.h"
#include "Utf8Path.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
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
// A recovery copy is written this long after the edit that first differs from the last one.
constexpr double kRecoveryDelay = 1.5;

// The keys the panel answers to. Before 1.87 Dear ImGui knows keys only by the backend's own
// index, which for GLFW is the key's code: a letter's is its capital's ASCII code.
#if IMGUI_VERSION_NUM >= 18700
bool keyPressed(ImGuiKey key, bool repeat = false)
{
    return ImGui::IsKeyPressed(key, repeat);
}
bool escapePressed()
{
    return keyPressed(ImGuiKey_Escape);
}
bool enterPressed()
{
    return keyPressed(ImGuiKey_Enter) || keyPressed(ImGuiKey_KeypadEnter);
}
bool saveShortcutPressed()
{
    return ImGui::GetIO().KeyCtrl && keyPressed(ImGuiKey_S);
}
#else
bool keyPressed(ImGuiKey key, bool repeat = false)
{
    return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), repeat);
}
bool escapePressed()
{
    return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
}
bool enterPressed()
{
    return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
           ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false);
}
bool saveShortcutPressed()
{
    return ImGui::GetIO().KeyCtrl && ImGui::IsKeyPressed('S', false);
}
#endif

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
    constexpr float kGap = 2.0f;
    constexpr float kThickness = 2.0f;
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->PushClipRectFullScreen();
    draw->AddRect(ImVec2(min.x - kGap, min.y - kGap), ImVec2(max.x + kGap, max.y + kGap),
                  ImGui::GetColorU32(kMarkColour), ImGui::GetStyle().FrameRounding, 0, kThickness);
    draw->PopClipRect();
}

// Escape in a text field takes back all that was typed since the field was clicked: the field
// must never see it.
void keepEscapeFrom(ImGuiID field)
{
    if (ImGui::GetActiveID() != field)
        return;
#if IMGUI_VERSION_NUM >= 18900
    // Owned while held, so that its repeats miss the field too.
    if (escapePressed())
        ImGui::SetKeyOwner(ImGuiKey_Escape, ImGui::GetID("##escape"),
                           ImGuiInputFlags_LockUntilRelease);
#else
    // Down for some time, but never pressed and never long enough to repeat.
    const int escape = ImGui::GetKeyIndex(ImGuiKey_Escape);
    if (ImGui::IsKeyDown(escape))
        ImGui::GetIO().KeysDownDuration[escape] = FLT_MIN;
#endif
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

std::string sizeText(std::size_t bytes)
{
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

// The field would otherwise keep its undo history for the next activation and replay it over
// whatever text the buffer holds by then. An owner of 0 is the state of a field never used.
void dropUndoHistory(ImGuiID field)
{
    if (ImGuiInputTextState* state = ImGui::GetInputTextState(field))
        state->ID = 0;
}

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
    ImGui::SetNextWindowPos(ImVec2(300.0f, 60.0f), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(640.0f, 320.0f), ImGuiCond_FirstUseEver);
    ImGui::Begin("Code Editor");
    // In the outcome line from this frame on.
    reportRecoveryFailure();

    static char filePathBuffer[kPathBufferSize];
    std::memset(filePathBuffer, 0, sizeof filePathBuffer);
    filePath.copy(filePathBuffer, std::min(filePath.size(), sizeof filePathBuffer - 1));
    if (ImGui::InputText("File Path", filePathBuffer, sizeof filePathBuffer))
        filePath = filePathBuffer;
    // Enter leaves the field in the frame it is pressed.
    const bool loadFromPathField = ImGui::IsItemDeactivated() && enterPressed();

    std::vector<char>& textBuffer = editingBuffer();
    if (!content.empty())
        refill(textBuffer, fieldText);

    // Tab is text here, not a way out of the field.
    ImGuiInputTextFlags textFlags = ImGuiInputTextFlags_AllowTabInput;
    if (format.readOnly())
        textFlags |= ImGuiInputTextFlags_ReadOnly;
    const ImVec2 textSize(-FLT_MIN, ImGui::GetTextLineHeight() * kTextFieldLines);
    textFieldId = ImGui::GetID(kTextFieldLabel);
    keepEscapeFrom(textFieldId);
    if (ImGui::InputTextMultiline(kTextFieldLabel, textBuffer.data(), textBuffer.size(), textSize,
                                  textFlags)) {
        fieldText = textBuffer.data();
        content = format.fileBytes(fieldText);
        modified = true;
    }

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
    dropUndoHistory(textFieldId);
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
    content = std::move(offer.copy.bytes);
    format = TextFormat(content, fieldText);
    documentPath = offer.copy.path;
    documentStamp = offer.copy.stamp;
    filePath = offer.copy.path;
    modified = true;
    refill(editingBuffer(), fieldText);
    dropUndoHistory(textFieldId);
    recovery->adopt(std::move(offer.slot));
    copyKept = true;
    copiedContent = format.readOnly() ? std::string() : content;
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

void CodeEditor::updateRecoveryCopy(bool atOnce)
{
    if (!modified || closing) {
        if (copyKept)
            recovery->drop();
        copyKept = false;
        copiedContent.clear();
        copyDue = kNever;
    } else if (copyKept && (format.readOnly() || content == copiedContent)) {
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
    copy.bytes = content;
    copy.path = absolutePath(documentPath);
    copy.time = static_cast<std::int64_t>(std::time(nullptr));
    copy.stamp = documentStamp;
    recovery->keep(copy.encode());
    copyKept = true;
    copiedContent = std::move(copy.bytes);
    copyDue = kNever;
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
    content.swap(text);
    format = TextFormat(content, fieldText);
    documentPath = path;
    documentStamp = stamp;
    modified = false;
    outcome = "Loaded " + path + " (" + sizeText(content.size()) + ")";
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
    const std::error_code error = saveFileSafely(path, content);
    if (error) {
        std::cerr << "Failed to save file: " << path << std::endl;
        outcome = "Failed to save " + path + ": " + error.message();
        return error;
    }
    documentPath = path;
    documentStamp = FileStamp::of(path);
    modified = false;
    outcome = "Saved " + path + " (" + sizeText(content.size()) + ")" + howSaved;
    return error;
}
