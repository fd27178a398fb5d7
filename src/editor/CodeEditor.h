#pragma once

#include "Clipboard.h"
#include "Document.h"
#include "FileStamp.h"
#include "RecoveryOffers.h"
#include "TextField.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

class FileTask;
class RecoveryKeeper;

struct ImGuiInputTextCallbackData;

// The "Code Editor" panel: a path field, an editing buffer and Save/Load. A load or a save that
// takes longer than about a frame goes on across frames; the editor is not moved meanwhile.
class CodeEditor {
public:
    // The path field's buffer: a path of at most 255 bytes.
    static constexpr std::size_t kPathBufferSize = 256;

    CodeEditor();
    ~CodeEditor();
    CodeEditor(CodeEditor&& other) noexcept;
    CodeEditor& operator=(CodeEditor&& other) noexcept;

    void render();
    void loadFile(const std::string& path);
    void saveFile(const std::string& path);

    // The window was asked to close: it may at once without unsaved changes; otherwise the panel
    // asks what to do with them, and readyToClose() tells when the answer lets the window go.
    void requestClose();
    bool readyToClose() const
    {
        return closing;
    }

    // At start-up: the recovery copies that editors which have gone left behind are offered,
    // newest first, one question each.
    void offerRecoveryCopies();
    // The editor is to end at once, without questions (a signal, the console): the recovery
    // copy is brought up to date, or removed where nothing is unsaved, before this returns.
    void keepUnsavedWork();
    // How long the frame loop may wait for input before the editor needs a frame of its own, in
    // seconds: infinity while nothing falls due.
    double nextFrameIn() const;
    // While no frame is drawn (the window minimised or hidden): a recovery copy that was to fall
    // due is written now, as no frame will write it.
    void keepUnsavedWorkUndrawn();
    // Called on another thread as a long load or save ends, or as the recovery copy's thread has
    // a failure (or the end of one) to show, so that a frame loop waiting for events draws it at
    // once.
    void wakeWhenFileWorkEnds(std::function<void()> wake);
    // Text about to be shown that the field did not take itself (a loaded document, a paste, an
    // undo) goes to `note`: the fonts, whose fixed atlas bakes its characters before they are
    // drawn.
    void noteShownTextWith(std::function<void(const std::string&)> note);

private:
    enum class Question { None, Close, Load, Overwrite, ChangedOnDisk, Recovery, Busy };
    static constexpr double kNever = std::numeric_limits<double>::infinity();
    // How long the frame that starts a load or a save waits for it: work this quick ends in
    // that frame.
    static constexpr double kQuickWork = 1.0 / 60.0;
    // How often the progress of a long load or save is drawn.
    static constexpr double kProgressInterval = 0.1;
    using FieldCommand = TextField::Command;

    static FieldCommand fieldCommandPressed();
    // The fields' callbacks: each character they take, and each frame they are active in.
    static int pathFieldCallback(ImGuiInputTextCallbackData* data);
    static int textFieldCallback(ImGuiInputTextCallbackData* data);
    void followTextField(ImGuiInputTextCallbackData& data);
    // A paste asks the clipboard's owner and goes in, in the field it was asked for, in the frame
    // the answer comes in: dropped if that field was left meanwhile.
    enum class PasteInto { None, PathField, TextField, Pointer };
    void startPaste(PasteInto into, Clipboard::Selection from = Clipboard::Selection::Clipboard);
    void followClipboard();
    std::optional<std::string> takePaste(PasteInto into);
    void pasteIntoPath(ImGuiInputTextCallbackData& data);
    // A middle click in the text field pastes the primary selection where it points.
    void startPasteAtPointer();
    void pasteIntoInactiveField();
    // A read-only field's copy, done by the panel: select all copies the whole document.
    void copyFromReadOnly();
    // The text field's selection, as the primary selection (X11).
    void offerSelection();

    // The Save and Load buttons, and their keys: they ask first where work would be lost.
    void save(bool overwriteAsked);
    void load();
    void loadNow();
    bool pathGiven();
    void ask(Question asked);
    void drawQuestion();
    // Answer `choice` of `count`; the last keeps things as they are.
    void answer(int choice, int count);
    void saveFromQuestion(bool overwriteAsked);
    void answerRecovery(int choice, int count);
    void restoreOffered();
    void discardOffered();
    void discardOlderOffered();
    // The recovery copy follows the document: written a while after an edit (at once where
    // `atOnce`), removed once nothing is unsaved.
    void updateRecoveryCopy(bool atOnce);
    void writeRecoveryCopy();
    void reportRecoveryFailure();
    enum class SaveTarget { Unasked, AnotherFile, ChangedOnDisk, GoneFromDisk };
    SaveTarget saveTarget(const std::string& path) const;
    std::error_code writeDocument(const std::string& path, const char* howSaved = "");
    void savedTo(const std::string& path, const std::error_code& error, const char* howSaved);
    void loaded(const std::string& path, const std::error_code& error, std::string bytes,
                const FileStamp& stamp);
    // A load or a save on a thread of its own (FileTask), and what its end needs.
    struct FileWork {
        bool saving = false;
        std::string path;
        // A load's: the file as found before the read, and the bytes read.
        FileStamp stamp;
        std::string bytes;
        const char* howSaved = "";
        // The question a save was asked from: asked again where it fails after its frame.
        Question from = Question::None;
        // Asked to close: the close goes on once the work has ended.
        bool closeWhenEnded = false;
    };
    void startSave(const char* howSaved);
    // Takes the work's outcome; `quick` in the frame that started it.
    void endFileWork(bool quick);
    void saveEnded(const FileWork& work, const std::error_code& error, bool quick);
    void drawFileWork();
    std::string fileWorkName() const;
    void loadFailed(const std::string& path, const std::error_code& error);
    const std::string& documentBytes() const
    {
        return document.bytes(field);
    }

    std::string filePath;
    // The path field's buffer, made anew from filePath only when filePath has changed outside it.
    std::array<char, kPathBufferSize> pathBuffer{};
    TextField field;
    Document document;
    FieldCommand fieldCommand = FieldCommand::None;
    Clipboard clipboard;
    PasteInto pasteInto = PasteInto::None;
    std::optional<std::string> pasteArrived;
    // Where a middle click pointed, from the start of the text as the field drew it.
    std::optional<TextField::Point> pastePoint;
    std::string offeredSelection;
    // The last load's or save's outcome, in one line.
    std::string outcome;
    Question question = Question::None;
    // The answer Enter and Space give; Tab and the arrows move it.
    int markedAnswer = 0;
    // Why a save the question started failed, shown inside it.
    std::string questionNote;
    bool closeAfterSave = false;
    bool closing = false;
    unsigned textFieldId = 0;

    // Copies left by editors that have gone, the one asked about held for this editor.
    RecoveryOffers offers;
    std::unique_ptr<RecoveryKeeper> recovery;
    // Whether a copy is asked to be kept, of which revision of the text, and when the next one
    // falls due (in Dear ImGui's time).
    bool copyKept = false;
    std::uint64_t copiedRevision = TextField::kEmptyText;
    double copyDue = kNever;
    // Made before the task that writes into it, which goes first.
    std::unique_ptr<FileWork> fileWork;
    std::unique_ptr<FileTask> fileTask;
    double quickWork = kQuickWork;

    friend struct CodeEditorInspector;
};
