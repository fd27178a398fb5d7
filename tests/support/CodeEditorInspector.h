#pragma once

// Test support: what the tests and the benchmarks read of a CodeEditor's state, and what they
// set: a document without a file behind it, or an edit of one.

#include "CodeEditor.h"
#include "FileTask.h"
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
        editor.document.content = std::move(bytes);
        editor.document.contentRevision = editor.field.revision();
    }
    // An edit of a plain-text document to `bytes`, as the text field reports it.
    static void setEdited(CodeEditor& editor, const std::string& bytes)
    {
        editor.field.fieldText = bytes;
        editor.field.changed();
        setContent(editor, bytes);
        editor.document.unsaved = true;
    }
    // What the text field holds.
    static const std::string& fieldText(const CodeEditor& editor)
    {
        return editor.field.text();
    }
    static const std::string& filePath(const CodeEditor& editor)
    {
        return editor.filePath;
    }
    static bool readOnly(const CodeEditor& editor)
    {
        return editor.document.format().readOnly();
    }
    static bool modified(const CodeEditor& editor)
    {
        return editor.document.modified();
    }
    // Waits until the recovery copy's writes and removals asked so far are done.
    static void finishRecoveryWork(CodeEditor& editor)
    {
        editor.recovery->finish();
    }
    static std::size_t offeredCopies(const CodeEditor& editor)
    {
        return editor.offers.remaining();
    }
    // How long the frame that starts a load or a save waits for it: 0 makes every one go on
    // across frames, infinity ends every one in its own frame.
    static void setQuickWork(CodeEditor& editor, double seconds)
    {
        editor.quickWork = seconds;
    }
    static bool fileWorkActive(const CodeEditor& editor)
    {
        return editor.fileTask->active();
    }
    // Inside a frame: what a click on Load does, and on Save with any overwrite agreed to.
    static void pressLoad(CodeEditor& editor, const std::string& path)
    {
        editor.filePath = path;
        editor.load();
    }
    static void pressSave(CodeEditor& editor, const std::string& path)
    {
        editor.filePath = path;
        editor.save(true);
    }
    // Waits until the load or the save under way has ended; the next frame takes its outcome.
    static void waitForFileWork(CodeEditor& editor)
    {
        editor.fileTask->wait();
    }
};
