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
    // Set at load time, with the line that says why, when the text field could not edit the
    // document without changing bytes the user did not touch; null while it takes edits.
    const char* readOnlyNotice = nullptr;

    friend struct CodeEditorInspector;
};
