#pragma once

#include "EditHistory.h"
#include "FileStamp.h"
#include "TextFormat.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>

struct ImGuiInputTextCallbackData;

// The "Code Editor" panel: a path field, an editing buffer and Save/Load.
class CodeEditor {
public:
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

private:
    enum class Question { None, Close, Load, Overwrite, ChangedOnDisk };
    // What the panel does itself in the text field, in place of the field's own.
    enum class FieldCommand { None, Undo, Redo, Paste };

    // What the panel follows of a text field from one frame to the next.
    struct FieldWatch {
        // Bytes of the characters the field took to insert in this frame, and whether one did
        // not fit.
        std::size_t typed = 0;
        bool dropped = false;
        // The field's own paste runs in this frame: it goes in whole or not at all.
        bool pasting = false;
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
    bool paste(ImGuiInputTextCallbackData& data);
    void replaceInField(ImGuiInputTextCallbackData& data, std::size_t at, std::size_t length,
                        std::string_view text);
    // After an edit: the line that says why an edit was not taken whole goes with the next edit
    // taken whole.
    void noteEdit(bool edited, bool refused, const char* why);

    // The Save and Load buttons, and their keys: they ask first where work would be lost.
    void save(bool overwriteAsked);
    void load();
    void loadNow();
    bool pathGiven();
    void drawQuestion();
    // An answer other than Keep editing.
    void answer(int choice);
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
    // The field's text as last loaded or saved: the document has unsaved changes exactly while
    // the field's text differs from it.
    std::string savedFieldText;
    bool modified = false;
    EditHistory history;
    FieldWatch pathWatch;
    FieldWatch textWatch;
    FieldCommand fieldCommand = FieldCommand::None;
    // Why the last edit was not taken whole: a typed character or a paste that did not fit.
    std::string editNotice;
    // The last load's or save's outcome, in one line.
    std::string outcome;
    Question question = Question::None;
    bool closeAfterSave = false;
    bool closing = false;
    unsigned textFieldId = 0;

    friend struct CodeEditorInspector;
};
