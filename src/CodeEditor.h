#pragma once

#include "FileStamp.h"
#include "TextFormat.h"

#include <string>
#include <system_error>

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
    bool modified = false;
    // The last load's or save's outcome, in one line.
    std::string outcome;
    Question question = Question::None;
    bool closeAfterSave = false;
    bool closing = false;
    unsigned textFieldId = 0;

    friend struct CodeEditorInspector;
};
