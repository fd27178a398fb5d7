#pragma once

#include "Clipboard.h"
#include "EditHistory.h"
#include "FileStamp.h"
#include "RecoveryOffers.h"
#include "TextFormat.h"

#include <array>
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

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
    // What the panel does itself in the text field, in place of the field's own.
    enum class FieldCommand { None, Undo, Redo, Paste };

    // What the panel follows of a text field from one frame to the next.
    struct FieldWatch {
        // Bytes of the characters the field took to insert in this frame, and whether one did
        // not fit.
        std::size_t typed = 0;
        bool dropped = false;
        // The cursor and selection, and the frame, of the last frame the field was active in.
        int cursor = 0;
        int selectionStart = 0;
        int selectionEnd = 0;
        int frame = -2;

        bool activeInTheLastFrame() const;
        std::size_t selected() const;
        // Whether the field may insert the character into its `length` bytes, as its
        // capacity allows: a typed character that does not fit is refused before the field
        // would delete the selection it was typed over.
        bool takes(unsigned character, std::size_t length, std::size_t capacity);
        void endFrame(const ImGuiInputTextCallbackData& data);
    };

    static FieldCommand fieldCommandPressed();
    // The fields' callbacks: each character they take, and each frame they are active in.
    static int pathFieldCallback(ImGuiInputTextCallbackData* data);
    static int textFieldCallback(ImGuiInputTextCallbackData* data);
    void followTextField(ImGuiInputTextCallbackData& data);
    bool carryOut(FieldCommand command, ImGuiInputTextCallbackData& data);
    void keepCursorOutsideCharacters(ImGuiInputTextCallbackData& data);
    bool paste(ImGuiInputTextCallbackData& data);
    // A paste asks the clipboard's owner and goes in, in the field it was asked for, in the frame
    // the answer comes in: dropped if that field was left meanwhile.
    enum class PasteInto { None, PathField, TextField, Pointer };
    void startPaste(PasteInto into, Clipboard::Selection from = Clipboard::Selection::Clipboard);
    void followClipboard();
    std::optional<std::string> takePaste(PasteInto into);
    void pasteIntoPath(ImGuiInputTextCallbackData& data);
    // The text field's paste as it goes in, in place of `replaced` bytes: none if it does not fit.
    std::optional<std::string> pastedText(const std::string& pasted, std::size_t replaced);
    // A middle click in the text field pastes the primary selection where it points.
    void startPasteAtPointer();
    std::size_t pointedOffset() const;
    void pasteIntoInactiveField();
    // A read-only field's copy, done by the panel: select all copies the whole document.
    void copyFromReadOnly();
    // The text field's selection, as the primary selection (X11).
    void offerSelection();
    void replaceInField(ImGuiInputTextCallbackData& data, std::size_t at, std::size_t length,
                        std::string_view text);
    // After an edit: the line that says why an edit was not taken whole goes with the next edit
    // taken whole.
    void noteEdit(bool edited, bool refused, const char* why);
    void noteShown(const std::string& text) const;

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
    void takeDocument(std::string bytes, const std::string& path, const FileStamp& stamp);
    void loadFailed(const std::string& path, const std::error_code& error);
    const std::string& documentBytes() const;

    std::string filePath;
    // The path field's buffer, made anew from filePath only when filePath has changed outside it.
    std::array<char, kPathBufferSize> pathBuffer{};
    // The document's bytes, as Save writes them: made from the field's text in its own format
    // when they are asked for (documentBytes), not at each keystroke.
    mutable std::string content;
    mutable bool contentStale = false;
    std::string fieldText;
    TextFormat format;
    // The file the document was loaded from or last saved to.
    std::string documentPath;
    // What that file was on disk when the document last matched it: taken before a load reads it
    // and after a save has written it.
    FileStamp documentStamp;
    // The field's text as last loaded or saved: the document has unsaved changes exactly while
    // the field's text differs from it. None for a document restored from a recovery copy, which
    // stays unsaved until it is saved.
    std::optional<std::string> savedFieldText;
    bool modified = false;
    EditHistory history;
    FieldWatch pathWatch;
    FieldWatch textWatch;
    FieldCommand fieldCommand = FieldCommand::None;
    Clipboard clipboard;
    PasteInto pasteInto = PasteInto::None;
    std::optional<std::string> pasteArrived;
    // Where a middle click pointed, from the start of the text as the field drew it.
    struct Point {
        float x = 0.0f;
        float y = 0.0f;
    };
    std::optional<Point> pastePoint;
    std::string offeredSelection;
    // Why the last edit was not taken whole: a typed character or a paste that did not fit.
    std::string editNotice;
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
    // Whether a copy is asked to be kept, of which text, and when the next one falls due (in
    // Dear ImGui's time).
    bool copyKept = false;
    std::string copiedFieldText;
    double copyDue = kNever;
    // Made before the task that writes into it, which goes first.
    std::unique_ptr<FileWork> fileWork;
    std::unique_ptr<FileTask> fileTask;
    double quickWork = kQuickWork;
    std::function<void(const std::string&)> shownTextNote;

    friend struct CodeEditorInspector;
};
