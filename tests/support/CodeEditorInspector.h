#pragma once

// Test support: what the tests and the benchmarks read of a CodeEditor's state, and the one
// thing they set, a document without a file behind it.

#include "CodeEditor.h"

#include <string>
#include <utility>

struct CodeEditorInspector {
    static const std::string& content(const CodeEditor& editor)
    {
        return editor.content;
    }
    static void setContent(CodeEditor& editor, std::string bytes)
    {
        editor.content = std::move(bytes);
    }
    static bool readOnly(const CodeEditor& editor)
    {
        return editor.format.readOnly();
    }
    static bool modified(const CodeEditor& editor)
    {
        return editor.modified;
    }
};
