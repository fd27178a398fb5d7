#pragma once

// Test support: what the tests and the benchmarks read of a CodeEditor's state, and what they
// set: a document without a file behind it, or an edit of one.

#include "CodeEditor.h"
#include "RecoveryKeeper.h"

#include <cstddef>
#include <string>
#include <utility>

struct CodeEditorInspector {
    static const std::string& content(const CodeEditor& editor)
    {
        return editor.documentBytes();
    }
    static void setContent(CodeEditor& editor, std::string bytes)
    {
        editor.content = std::move(bytes);
        editor.contentStale = false;
    }
    // An edit of a plain-text document to `bytes`, as the text field reports it.
    static void setEdited(CodeEditor& editor, const std::string& bytes)
    {
        editor.content = bytes;
        editor.contentStale = false;
        editor.fieldText = bytes;
        editor.modified = true;
    }
    static const std::string& filePath(const CodeEditor& editor)
    {
        return editor.filePath;
    }
    static bool readOnly(const CodeEditor& editor)
    {
        return editor.format.readOnly();
    }
    static bool modified(const CodeEditor& editor)
    {
        return editor.modified;
    }
    // Waits until the recovery copy's writes and removals asked so far are done.
    static void finishRecoveryWork(CodeEditor& editor)
    {
        editor.recovery->finish();
    }
    static std::size_t offeredCopies(const CodeEditor& editor)
    {
        return editor.offers.size();
    }
};
