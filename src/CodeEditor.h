#pragma once

#include <string>

// The "Code Editor" panel: a path field, an editing buffer and Save/Load.
class CodeEditor {
public:
    void render();
    void loadFile(const std::string& path);
    void saveFile(const std::string& path);

private:
    std::string filePath;
    std::string content;
    // Set at load time when the document does not fit the editing buffer,
    // so that an edit can never cut the part the buffer does not hold.
    bool readOnly = false;

    friend struct CodeEditorInspector;
};
