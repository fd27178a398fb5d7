#pragma once

#include "FileStamp.h"
#include "RecoveryCopy.h"
#include "RecoverySlot.h"
#include "TextFormat.h"

#include <limits>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

class RecoveryKeeper;

// The "Code Editor" panel: a path field, an editing buffer and Save/Load.
class CodeEditor {
public:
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
    // oldest first, one question each.
    void offerRecoveryCopies();
    // The editor is to end at once, without questions (a signal, the console): the recovery
    // copy is brought up to date, or removed where nothing is unsaved, before this returns.
    void keepUnsavedWork();
    // How long the frame loop may wait for input before the editor needs a frame of its own, in
    // seconds: infinity while nothing falls due.
    double nextFrameIn() const;

private:
    enum class Question { None, Close, Load, Overwrite, ChangedOnDisk, Recovery };
    static constexpr double kNever = std::numeric_limits<double>::infinity();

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
    void restoreOffered();
    void discardOffered();
    // The recovery copy follows the document: written a while after an edit (at once where
    // `atOnce`), removed once nothing is unsaved.
    void updateRecoveryCopy(bool atOnce);
    void writeRecoveryCopy();
    void reportRecoveryFailure();
    enum class SaveTarget { Unasked, AnotherFile, ChangedOnDisk, GoneFromDisk };
    SaveTarget saveTarget(const std::string& path) const;
    std::error_code writeDocument(const std::string& path, const char* howSaved = "");
    void loadFailed(const std::string& path, const std::error_code& error);

    std::string filePath;
    // The document's bytes, as Save writes them; the field's text in its own format.
    std::string content;
    std::string fieldText;
    TextFormat format;
    // The file the document was loaded from or last saved to.
    std::string documentPath;
    // What that file was on disk when the document last matched it: taken before a load reads it
    // and after a save has written it.
    FileStamp documentStamp;
    bool modified = false;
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

    // Copies left by editors that have gone, each held for this editor until it is answered.
    struct Offer {
        RecoverySlot slot;
        RecoveryCopy copy;
    };
    std::vector<Offer> offers;
    std::unique_ptr<RecoveryKeeper> recovery;
    // Whether a copy is asked to be kept, of which text, and when the next one falls due (in
    // Dear ImGui's time).
    bool copyKept = false;
    std::string copiedContent;
    double copyDue = kNever;

    friend struct CodeEditorInspector;
};
