#pragma once

// The Code Editor panel in a headless Dear ImGui context, in a folder of its own with a state
// folder of its own, driven as a user drives it: clicks, keys, typed text, the clipboard.

#include "CodeEditor.h"
#include "CodeEditorInspector.h"
#include "ImGuiHarness.h"
#include "StreamCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

namespace editor_test {

constexpr char kPanel[] = "Code Editor";
constexpr char kPathField[] = "File Path";
constexpr char kTextField[] = "##Code Editor";
constexpr char kReadOnly[] = "Read-only: ";
constexpr char kUnsavedChanges[] = "Unsaved changes";
constexpr std::size_t kBufferText = 16383;

// The questions the panel asks, by their popups' names.
constexpr char kCloseQuestion[] = "Unsaved changes###close";
constexpr char kLoadQuestion[] = "Unsaved changes###load";
constexpr char kOverwriteQuestion[] = "File exists###overwrite";
constexpr char kChangedQuestion[] = "File changed on disk###changed";
constexpr char kRecoveryQuestion[] = "Unsaved changes kept###recovery";
constexpr char kBusyQuestion[] = "Not finished###busy";
// Every answer any of them has.
constexpr const char* kAnswers[] = {"Save",         "Close without saving",
                                    "Keep editing", "Load anyway",
                                    "Overwrite",    "Restore",
                                    "Discard",      "Discard all older than this",
                                    "Decide later", "Stop loading and close",
                                    "Keep loading", "Close when saved",
                                    "Keep saving"};

// Numbered lines, cut to `size` bytes, so that a lost or moved piece shows in a comparison.
inline std::string document(std::size_t size)
{
    std::string text;
    for (int line = 1; text.size() < size; ++line)
        text += "line " + std::to_string(line) + ": the quick brown fox jumps over the dog\n";
    text.resize(size);
    return text;
}

// Every line end a CRLF.
inline std::string crlf(const std::string& lf)
{
    std::string text;
    for (const char c : lf) {
        if (c == '\n')
            text += '\r';
        text += c;
    }
    return text;
}

inline bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The line of the captured screen that starts with `start`, whole; empty when there is none.
inline std::string lineStarting(const std::string& screen, const std::string& start)
{
    const std::size_t at = screen.find(start);
    if (at == std::string::npos)
        return "";
    // The captured text has the platform's line ends.
    return screen.substr(at, screen.find_first_of("\r\n", at) - at);
}

// One step of a user's edit: typed characters, or else a key (maybe with Ctrl or Shift).
struct Step {
    std::string text;
    ImGuiKey key;
    bool ctrl;
    bool shift;
};

inline Step key(ImGuiKey k, bool ctrl = false)
{
    return Step{"", k, ctrl, false};
}

inline Step shiftKey(ImGuiKey k, bool ctrl = false)
{
    return Step{"", k, ctrl, true};
}

inline Step chars(std::string text)
{
    return Step{std::move(text), ImGuiKey{}, false, false};
}

// A file's bytes, what the editor shows of them, and whether it takes edits.
struct DocumentCase {
    const char* name;
    std::string bytes;
    std::string shown;
    bool readOnly;
};

class CodeEditorPanel : public ::testing::Test {
protected:
    // The panel places itself: its first-use position and size override any set before it.
    CodeEditorPanel() : gui([this] { editor.render(); }) {}

    void SetUp() override
    {
        for (const char* label : {kPathField, kTextField, "Save", "Load"})
            gui.locate(kPanel, label);

        restart();
    }

    // A new editor in the same GUI. The editing buffer is one static shared by every editor in
    // the process and may still hold earlier text; loading an empty file is how a user clears it.
    void restart()
    {
        // An active field keeps its own copy of the text, which it would hand the next editor:
        // the text field is left first.
        gui.click(kPanel, kPathField);
        editor = CodeEditor();
        // Every load and save ends in the frame of its click, however slow the machine: the
        // tests of work that goes on across frames ask for it.
        CodeEditorInspector::setQuickWork(editor, std::numeric_limits<double>::infinity());
        writeFile(".blank", "");
        load(".blank");
        setPath("");
        std::filesystem::remove(".blank");
        ASSERT_EQ(err.take(), "");
        ASSERT_EQ(editorText(), "");
    }

    void TearDown() override
    {
        EXPECT_EQ(out.take(), "") << "the editor writes nothing on standard output";
    }

    void setPath(const std::string& path)
    {
        gui.click(kPanel, kPathField);
        gui.press(ImGuiKey_A, true);
        gui.press(ImGuiKey_Backspace);
        if (!path.empty())
            gui.type(path);
    }

    void load(const std::string& path)
    {
        setPath(path);
        gui.click(kPanel, "Load");
    }

    void save(const std::string& path)
    {
        setPath(path);
        gui.click(kPanel, "Save");
    }

    void edit(const std::vector<Step>& steps)
    {
        gui.click(kPanel, kTextField);
        for (const Step& step : steps) {
            if (step.text.empty())
                gui.press(step.key, step.ctrl, step.shift);
            else
                gui.type(step.text);
        }
    }

    // doc.txt, holding `bytes`, loaded and edited with `clipboard` on the clipboard.
    void loadAndEdit(const std::string& bytes, const std::string& clipboard,
                     const std::vector<Step>& steps)
    {
        writeFile("doc.txt", bytes);
        load("doc.txt");
        ASSERT_EQ(err.take(), "");
        gui.setClipboard(clipboard);
        edit(steps);
    }

    // Whether the question is on screen, and the click that answers it.
    bool asking(const char* question)
    {
        gui.frame();
        return gui.windowShown(question);
    }
    void answer(const char* question, const char* button)
    {
        ASSERT_TRUE(asking(question)) << question;
        gui.frame(); // a popup that sizes itself is placed in its second frame
        // A popup may open elsewhere than it did before, or grow a line.
        for (const char* label : kAnswers)
            gui.forget(question, label);
        gui.click(question, button);
        gui.frame(); // a popup closes in the frame after its answer
    }

    // What the text field holds, taken as a user would: select all and copy. A read-only
    // field's copy is the whole document: there what the field holds.
    std::string editorText()
    {
        if (CodeEditorInspector::readOnly(editor))
            return CodeEditorInspector::fieldText(editor);
        gui.setClipboard("");
        edit({key(ImGuiKey_A, true), key(ImGuiKey_C, true)});
        return gui.clipboard();
    }

    bool showsReadOnlyNotice()
    {
        return contains(gui.screenText(), kReadOnly);
    }

    // The panel's line that starts with `start`, whole; empty when there is none.
    std::string screenLine(const std::string& start)
    {
        return lineStarting(gui.screenText(), start);
    }

    // The line that says why the last edit was not taken whole; empty when there is none.
    std::string editNotice()
    {
        const std::string screen = gui.screenText();
        for (const char* start : {"Paste refused", "The editor holds", "File Path holds"})
            if (const std::string line = lineStarting(screen, start); !line.empty())
                return line;
        return "";
    }

    const std::string& content() const
    {
        return CodeEditorInspector::content(editor);
    }

    TempDir dir;
    // Where the editor keeps its recovery copies.
    StateFolder state;
    StreamCapture out{std::cout};
    StreamCapture err{std::cerr};
    CodeEditor editor;
    ImGuiHarness gui;
};

} // namespace editor_test
