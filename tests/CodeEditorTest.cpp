/*
 * Drives the code editor's panel as a user would, with clicks, keys and typed text, and checks the
 * files written, the text shown and the messages printed. The fixture joins an editor to a harness
 * that renders it, and its helpers build on one another: load and save fill in the path and click
 * a button, and editorText selects all and copies through edit. The inspector reads the editor's
 * document directly, since the field may show only part of it. The editing buffer outlives each
 * test, so SetUp has to empty it first. The Linux memory tests leave the panel out and call the
 * editor in a forked child under a limit, judged by its exit code and the files it leaves.
 */
#include "CodeEditor.h"
#include "ImGuiHarness.h"
#include "StreamCapture.h"
#ifdef __linux__
#include "MemoryCgroup.h"
#include "ScratchMount.h"
#endif

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

// Reaches the document behind the text field. The two differ when a document does not fit: of
// 50000 bytes loaded, the content is all of them and the field shows 16383.
struct CodeEditorInspector {
    static const std::string& content(const CodeEditor& editor)
    {
        return editor.content;
    }
    static bool readOnly(const CodeEditor& editor)
    {
        // The notice pointer doubles as the flag: null while the field takes edits.
        return editor.readOnlyNotice != nullptr;
    }
};

using namespace std::string_literals;

namespace {

constexpr char kPanel[] = "Code Editor";
constexpr char kPathField[] = "File Path";
// Dear ImGui does not display what follows ##, but it is part of the widget's identity, so the
// harness needs it to find the field.
constexpr char kTextField[] = "##Code Editor";
constexpr char kReadOnlyNotice[] =
    "Read-only: the document is longer than 16383 bytes or holds a zero byte";
constexpr char kUnkeptBytesNotice[] =
    "Read-only: this Dear ImGui's text field would change some of the document's bytes";
// The longest text that still takes edits; one byte more makes the document read-only. The number
// in kReadOnlyNotice has to agree with it.
constexpr std::size_t kBufferText = 16383;

// Numbered lines, cut to `size` bytes, so that a lost or moved piece shows in a comparison.
std::string document(std::size_t size)
{
    // Whole lines are added until the size is reached, then the surplus is cut: document(50) is
    // the first line of 47 bytes and "lin". A shorter document is therefore a prefix of a longer
    // one, and the tests use document(kBufferText) as the visible part of larger files.
    std::string text;
    for (int line = 1; text.size() < size; ++line)
        text += "line " + std::to_string(line) + ": the quick brown fox jumps over the dog\n";
    text.resize(size);
    return text;
}

// Names only, without going into subfolders. As a set the result does not depend on the listing
// order, and comparing it with an exact set also catches stray files.
std::set<std::string> folderEntries()
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        names.insert(utf8Name(entry.path()));
    return names;
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// One step of a user's edit: typed characters, or else a key (maybe with Ctrl).
struct Step {
    // An empty text marks a key step. edit() tells the two kinds apart by this alone, so chars()
    // needs at least one character.
    std::string text;
    ImGuiKey key;
    bool ctrl;
};

Step key(ImGuiKey k, bool ctrl = false)
{
    return Step{"", k, ctrl};
}

Step chars(std::string text)
{
    return Step{std::move(text), ImGuiKey{}, false};
}

// A file's bytes, what the editor shows of them, and whether it takes edits.
struct DocumentCase {
    const char* name;
    std::string bytes;
    std::string shown;
    bool readOnly;
};

// Each test gets its own editor and harness. Standard output has to stay empty throughout, which
// TearDown checks, while messages on standard error are for the test to take and compare after the
// step that causes them.
class CodeEditorPanel : public ::testing::Test {
protected:
    // The panel places itself: its first-use position and size override any set before it.
    CodeEditorPanel() : gui([this] { editor.render(); }) {}

    void SetUp() override
    {
        for (const char* label : {kPathField, kTextField, "Save", "Load"})
            gui.locate(kPanel, label);

        // The editing buffer is one static shared by every editor in the process and may still
        // hold an earlier test's text; loading an empty file is how a user clears it.
        writeFile(".blank", "");
        load(".blank");
        // The path and the file go as well, so that a test starts with an empty path field and
        // folderEntries does not list the helper file.
        setPath("");
        std::filesystem::remove(".blank");
        // Fatal checks: if the field could not be cleared, the test body does not run on a false
        // start.
        ASSERT_EQ(err.take(), "");
        ASSERT_EQ(editorText(), "");
    }

    void TearDown() override
    {
        EXPECT_EQ(out.take(), "") << "the editor writes nothing on standard output";
    }

    // The field still holds the previous path, so it is selected and deleted before typing. An
    // empty path just leaves the field empty.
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

    // The path stays in the field afterwards, so a test can click Save or Load directly to use the
    // same file again.
    void save(const std::string& path)
    {
        setPath(path);
        gui.click(kPanel, "Save");
    }

    // The click gives the field the focus but leaves the caret wherever it lands. Steps that
    // depend on the position should therefore begin with Ctrl+Home, Ctrl+End or Ctrl+A.
    void edit(const std::vector<Step>& steps)
    {
        gui.click(kPanel, kTextField);
        for (const Step& step : steps) {
            if (step.text.empty())
                gui.press(step.key, step.ctrl);
            else
                gui.type(step.text);
        }
    }

    // What the text field holds, taken as a user would: select all and copy.
    std::string editorText()
    {
        // In an empty field there is nothing to select and the copy leaves the clipboard alone.
        // Without this reset, older clipboard text would pass for the field's.
        gui.setClipboard("");
        edit({key(ImGuiKey_A, true), key(ImGuiKey_C, true)});
        return gui.clipboard();
    }

    bool showsReadOnlyNotice(const char* notice = kReadOnlyNotice)
    {
        return contains(gui.screenText(), notice);
    }

    const std::string& content() const
    {
        return CodeEditorInspector::content(editor);
    }

    // The order of these members matters: the harness, whose callback renders the editor, is built
    // after it and destroyed before it.
    TempDir dir;
    StreamCapture out{std::cout};
    StreamCapture err{std::cerr};
    CodeEditor editor;
    ImGuiHarness gui;
};

TEST_F(CodeEditorPanel, SaveWithNothingTypedWritesAnEmptyFile)
{
    // The second pass shows that an empty document really empties a file that had text, and does
    // not leave it as it was.
    for (bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "over an existing file" : "new file");
        if (existing)
            writeFile("out.txt", "text that was there\nbefore\n");
        else
            std::filesystem::remove("out.txt");

        save("out.txt");

        EXPECT_EQ(readFile("out.txt"), "");
        EXPECT_EQ(err.take(), "");
    }
}

TEST_F(CodeEditorPanel, LoadThenSaveUnchangedWritesTheSameBytes)
{
    // The sizes sit on both sides of the limit: 16383 bytes take edits, 16384 do not. The s suffix
    // keeps the bytes after an embedded zero, where a plain literal turned into a string would
    // end.
    const std::vector<DocumentCase> cases = {
        {"empty", "", "", false},
        {"one line, no line end", "hello", "hello", false},
        {"CRLF, tabs, trailing spaces, blank lines", "first\r\n\tsecond  \n\n\nlast\n",
         "first\r\n\tsecond  \n\n\nlast\n", false},
        {"exactly fills the buffer", document(kBufferText), document(kBufferText), false},
        {"one byte longer than the buffer", document(kBufferText + 1), document(kBufferText), true},
        {"far longer than the buffer", document(50000), document(kBufferText), true},
        {"zero byte inside", "abc\0def\nghi"s, "abc", true},
        {"zero byte first", "\0rest of it\n"s, "", true},
        {"zero byte last", "text\0"s, "text", true},
    };

    for (const DocumentCase& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile("doc.txt", c.bytes);

        load("doc.txt");
        EXPECT_EQ(err.take(), "");
        EXPECT_EQ(editorText(), c.shown);
        EXPECT_EQ(showsReadOnlyNotice(), c.readOnly);

        // Whatever is on disk now, Save must put the loaded document back.
        writeFile("doc.txt", "changed on disk in the meantime");
        gui.click(kPanel, "Save");
        EXPECT_EQ(err.take(), "");
        EXPECT_EQ(readFile("doc.txt"), c.bytes);
    }
}

TEST_F(CodeEditorPanel, EditingOneCharacterSavesTheEditedText)
{
    const std::string original = "hello world\nsecond line";
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::string expected;
    };
    // With Ctrl, Home and End go to the ends of the whole text; End alone goes to the end of the
    // line. In the last case End and then Left put the caret before the d of "world", so Enter
    // gives "hello worl" and "d".
    const std::vector<Case> cases = {
        {"append at the end", {key(ImGuiKey_End, true), chars("!")}, original + "!"},
        {"insert at the start", {key(ImGuiKey_Home, true), chars("X")}, "X" + original},
        {"delete the first", {key(ImGuiKey_Home, true), key(ImGuiKey_Delete)}, original.substr(1)},
        {"backspace the last",
         {key(ImGuiKey_End, true), key(ImGuiKey_Backspace)},
         original.substr(0, original.size() - 1)},
        {"replace one in the middle",
         {key(ImGuiKey_Home, true), key(ImGuiKey_RightArrow), key(ImGuiKey_Delete), chars("E")},
         "hEllo world\nsecond line"},
        {"join the lines",
         {key(ImGuiKey_Home, true), key(ImGuiKey_End), key(ImGuiKey_Delete)},
         "hello worldsecond line"},
        {"split a line",
         {key(ImGuiKey_Home, true), key(ImGuiKey_End), key(ImGuiKey_LeftArrow),
          key(ImGuiKey_Enter)},
         "hello worl\nd\nsecond line"},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile("edit.txt", original);
        load("edit.txt");

        edit(c.steps);
        // Checked before Save, so that an edit is known to reach the document while typing and not
        // only when it is written.
        EXPECT_EQ(content(), c.expected);
        gui.click(kPanel, "Save");

        EXPECT_EQ(readFile("edit.txt"), c.expected);
        EXPECT_EQ(editorText(), c.expected);
        EXPECT_EQ(err.take(), "");
    }
}

TEST_F(CodeEditorPanel, EveryByteSurvivesLoadSaveAndAnEditElsewhere)
{
    struct Case {
        const char* name;
        std::string bytes;
        bool changedByAnOldTextField; // one that edits a copy in its own character type
    };
    // The 0x1A case is two literals because a \x escape takes in every hex digit that follows, and
    // would swallow the a of "after".
    const std::vector<Case> cases = {
        {"two- and three-byte UTF-8, first and last of each",
         "na\xc3\xafve \xe2\x82\xac 5, \xc2\x80 \xdf\xbf \xe0\xa0\x80 \xef\xbf\xbf\n", false},
        {"four-byte UTF-8", "smile \xf0\x9f\x98\x80 end", true},
        {"Latin-1 and stray bytes", "caf\xe9 na\xefve \xff\xfe end", true},
        {"broken sequences", "cut \xe2\x82 short, lone \x80, cut at the end \xe2", true},
        {"overlong, surrogate, beyond U+10FFFF",
         "over \xc0\xaf \xe0\x80\xaf, half \xed\xa0\x80, past \xf4\x90\x80\x80", true},
        {"CRLF", "first\r\nsecond\r\n\r\nlast\r\n", false},
        {"mixed line ends", "line1\r\nline2\n", false},
        {"a lone CR", "before\rafter", false},
        {"byte 0x1A",
         "before\x1a"
         "after ctrl-z\nend\n",
         false},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One table serves both kinds of text field. Where the field would alter such bytes the
        // document has to be read-only; elsewhere it has to take the edit and keep them.
        const bool readOnly = c.changedByAnOldTextField && !textFieldKeepsAnyBytes();
        writeFile("doc.txt", c.bytes);
        load("doc.txt");
        EXPECT_EQ(showsReadOnlyNotice(kUnkeptBytesNotice), readOnly);
        EXPECT_EQ(CodeEditorInspector::readOnly(editor), readOnly);
        EXPECT_EQ(content(), c.bytes);
        writeFile("doc.txt", "changed on disk in the meantime");
        gui.click(kPanel, "Save");
        EXPECT_EQ(readFile("doc.txt"), c.bytes);

        // A character typed at the end of the text, where the field takes edits.
        edit({key(ImGuiKey_End, true), chars("!")});
        // The typed character may appear only where edits are allowed; a read-only document has to
        // come through the same keys unchanged.
        const std::string edited = readOnly ? c.bytes : c.bytes + "!";
        EXPECT_EQ(content(), edited);
        gui.click(kPanel, "Save");
        EXPECT_EQ(readFile("doc.txt"), edited);
        EXPECT_EQ(err.take(), "");
    }
}

TEST_F(CodeEditorPanel, UndoAfterLoadNeverReplaysOntoTheLoadedText)
{
    const std::string bytes = "one line\nanother line\n";
    writeFile("doc.txt", bytes);
    load("doc.txt");
    edit({key(ImGuiKey_Home, true), chars("XY")});
    ASSERT_EQ(content(), "XY" + bytes);

    // The path field still names doc.txt, so this reads it again and drops the typed XY. The two
    // undos that follow must find nothing to take back, neither the typing before the load nor the
    // load itself.
    gui.click(kPanel, "Load");
    edit({key(ImGuiKey_Z, true), key(ImGuiKey_Z, true)});
    EXPECT_EQ(content(), bytes);
    gui.click(kPanel, "Save");
    EXPECT_EQ(readFile("doc.txt"), bytes);

    // What is typed after the Load undoes as before.
    edit({key(ImGuiKey_End, true), chars("Z"), key(ImGuiKey_Z, true)});
    EXPECT_EQ(content(), bytes);
    EXPECT_EQ(err.take(), "");
}

TEST_F(CodeEditorPanel, PathsAreUtf8)
{
    const std::string name = "\xe6\x97\xa5\xe6\x9c\xac.txt"; // 日本.txt
    const std::string copy = "\xe6\x97\xa5\xe6\x9c\xac-copy.txt";
    writeFile(name, "konnichiwa\n");

    load(name);
    EXPECT_EQ(content(), "konnichiwa\n");
    save(copy);

    // A name converted wrongly on the way to the file system would be listed here under other
    // bytes, even if loading and saving agreed with each other.
    EXPECT_EQ(folderEntries(), (std::set<std::string>{name, copy}));
    EXPECT_EQ(readFile(copy), "konnichiwa\n");
    EXPECT_EQ(err.take(), "");
}

TEST_F(CodeEditorPanel, TypedLinesSaveAndLoadBackExactly)
{
    // Line ends come in both ways, from the Enter key and inside typed text, and both have to be
    // saved as a single LF.
    edit({chars("int main()"), key(ImGuiKey_Enter), chars("{\n    return 0;\n}\n\n")});
    const std::string typed = "int main()\n{\n    return 0;\n}\n\n";
    save("main.cpp");
    EXPECT_EQ(readFile("main.cpp"), typed);

    // Typing over the full selection replaces the text, so the load below has something different
    // to overwrite.
    edit({key(ImGuiKey_A, true), chars("something else")});
    ASSERT_EQ(content(), "something else");
    load("main.cpp");
    EXPECT_EQ(editorText(), typed);
    EXPECT_EQ(content(), typed);
    EXPECT_EQ(err.take(), "");
}

TEST_F(CodeEditorPanel, NothingOfTheEarlierTextStaysBehind)
{
    struct Case {
        const char* name;
        bool typedFirst; // the first text is typed, else loaded from a file
        std::string first;
        std::vector<Step> steps; // an edit of the first text; without one, `second` is loaded
        std::string second;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"all text deleted",
         false,
         "some text\nand more\n",
         {key(ImGuiKey_A, true), key(ImGuiKey_Delete)},
         "",
         ""},
        {"an empty file loaded over a typed draft", true, "a draft", {}, "", ""},
        {"a shorter file loaded over a longer one",
         false,
         "a long first document\nwith two lines\n",
         {},
         "ab",
         "ab"},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A draft is typed into whatever the field holds, so its case relies on the one before it
        // having left the field empty. Placed after the "ab" case, it would fail the assertion on
        // its first text.
        if (c.typedFirst) {
            edit({chars(c.first)});
            ASSERT_EQ(content(), c.first);
        } else {
            writeFile("first.txt", c.first);
            load("first.txt");
        }
        if (c.steps.empty()) {
            writeFile("second.txt", c.second);
            load("second.txt");
        } else {
            edit(c.steps);
        }
        EXPECT_EQ(content(), c.expected);

        // Later frames must not bring the old text back into the field.
        for (int i = 0; i < 5; ++i)
            gui.frame();
        EXPECT_EQ(editorText(), c.expected);
        // With text already in the file, saving an empty document can be told from not saving at
        // all.
        writeFile("out.txt", "there before");
        save("out.txt");
        EXPECT_EQ(readFile("out.txt"), c.expected);
        EXPECT_EQ(err.take(), "");
    }
}

TEST_F(CodeEditorPanel, PathFieldTakesOnlyTheFirst255Bytes)
{
    std::string typed;
    // The repeating alphabet makes a dropped or shifted byte show in the comparison, which one
    // repeated letter would hide.
    for (int i = 0; i < 300; ++i)
        typed += static_cast<char>('a' + i % 26);
    const std::string taken = typed.substr(0, 255);

    save(typed);

    EXPECT_EQ(err.take(), "");
    EXPECT_EQ(folderEntries(), std::set<std::string>{taken});
    EXPECT_EQ(readFile(taken), "");
    const std::string screen = gui.screenText();
    EXPECT_TRUE(contains(screen, taken));
    // Together with the check above this pins the limit exactly: 255 bytes are on the screen and
    // the 256th is not.
    EXPECT_FALSE(contains(screen, typed.substr(0, 256)));
}

TEST_F(CodeEditorPanel, FullBufferRefusesFurtherCharacters)
{
    const std::string full = document(kBufferText);
    writeFile("full.txt", full);
    load("full.txt");
    ASSERT_FALSE(showsReadOnlyNotice());

    // The document already has all 16383 bytes, so each of the three characters has to be refused
    // without pushing out any other.
    edit({key(ImGuiKey_End, true), chars("xyz")});
    EXPECT_EQ(content(), full);
    EXPECT_EQ(editorText(), full);

    // One byte freed makes room for exactly one more.
    edit({key(ImGuiKey_End, true), key(ImGuiKey_Backspace), chars("xy")});
    // Backspace leaves 16382 bytes, the x brings them back to 16383, and the y no longer fits.
    const std::string edited = full.substr(0, kBufferText - 1) + "x";
    EXPECT_EQ(content(), edited);
    gui.click(kPanel, "Save");
    EXPECT_EQ(readFile("full.txt"), edited);
    EXPECT_EQ(err.take(), "");
}

TEST_F(CodeEditorPanel, DocumentThatDoesNotFitTakesNoEditUntilOneThatFits)
{
    const std::vector<DocumentCase> cases = {
        {"longer than the buffer", document(20000), document(kBufferText), true},
        {"holds a zero byte", "ab\0cd\n"s, "ab", true},
    };

    for (const DocumentCase& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile("big.txt", c.bytes);
        load("big.txt");
        EXPECT_TRUE(showsReadOnlyNotice());
        EXPECT_TRUE(CodeEditorInspector::readOnly(editor));

        // Gives Ctrl+V something to insert; with an empty clipboard the paste would change nothing
        // even in an editable field.
        gui.setClipboard("pasted");
        // Tries typing, Enter, both delete keys, paste, deletion of a full selection and cut. None
        // of them may reach the document.
        edit({chars("Q"), key(ImGuiKey_Enter), key(ImGuiKey_Backspace), key(ImGuiKey_Home, true),
              key(ImGuiKey_Delete), key(ImGuiKey_V, true), key(ImGuiKey_A, true),
              key(ImGuiKey_Delete), key(ImGuiKey_X, true)});
        EXPECT_EQ(content(), c.bytes);
        EXPECT_EQ(editorText(), c.shown);

        writeFile("big.txt", "changed on disk in the meantime");
        gui.click(kPanel, "Save");
        EXPECT_EQ(readFile("big.txt"), c.bytes);

        // Being read-only belongs to the document and not to the editor: the same editor has to
        // take edits again once a text that fits is loaded.
        writeFile("small.txt", "small\n");
        load("small.txt");
        EXPECT_FALSE(showsReadOnlyNotice());
        edit({key(ImGuiKey_End, true), chars("!")});
        gui.click(kPanel, "Save");
        EXPECT_EQ(readFile("small.txt"), "small\n!");
        EXPECT_EQ(err.take(), "");
    }
}

TEST_F(CodeEditorPanel, LoadingAMissingFileKeepsTheEditedText)
{
    edit({chars("draft text")});

    load("missing.txt");

    EXPECT_EQ(err.take(), "Failed to load file: missing.txt\n");
    // The failed load must not create the file it could not find.
    EXPECT_FALSE(fileExists("missing.txt"));
    EXPECT_EQ(editorText(), "draft text");
    // Saving under another name shows that the kept draft is still the document, and not merely
    // what the field displays.
    save("kept.txt");
    EXPECT_EQ(readFile("kept.txt"), "draft text");
    EXPECT_EQ(err.take(), "");
}

#ifndef _WIN32
TEST_F(CodeEditorPanel, LoadReadsToTheEndWhateverSizeTheFileReports)
{
    // A pipe reports a size of 0; the text that comes through it is several times the first
    // read's room and longer than the editing buffer.
    const std::string sent = document(200000);
    ASSERT_EQ(mkfifo("pipe", 0600), 0);
    // Opening a named pipe waits for the other end, so writer and reader need separate threads.
    // The join comes before `sent`, captured by reference, goes out of scope.
    std::thread writer([&sent] { writeFile("pipe", sent); });
    load("pipe");
    writer.join();

    EXPECT_EQ(err.take(), "");
    EXPECT_EQ(content(), sent);
    // The whole text arrived in the document, but at 200000 bytes it is read-only and the field
    // shows only its beginning.
    EXPECT_EQ(editorText(), document(kBufferText));
    save("received.txt");
    EXPECT_EQ(readFile("received.txt"), sent);
}
#endif

TEST_F(CodeEditorPanel, UnloadableSourceReportsAndKeepsTheDocument)
{
    // Far more than this machine's memory, with no byte of it on disk; the load must give up
    // before it asks for the memory.
    makeSparseFile("huge.bin", std::uintmax_t{100} << 30);
    std::filesystem::create_directory("folder");

    // `shown` is the text after the character typed into it.
    const std::vector<DocumentCase> documents = {
        {"a document that fits, edited", "keep me\n", "keep me\n!", false},
        {"a read-only document", document(20000), document(kBufferText), true},
    };
    for (const char* source : {"folder", "huge.bin"}) {
        for (const DocumentCase& c : documents) {
            SCOPED_TRACE(std::string(source) + ", " + c.name);
            writeFile("before.txt", c.bytes);
            load("before.txt");
            edit({key(ImGuiKey_End, true), chars("!")});
            // The typed character changes only the document that takes edits, so for the read-only
            // one the text to be kept is the file's own bytes.
            const std::string kept = c.readOnly ? c.bytes : c.shown;

            load(source);

            EXPECT_EQ(err.take(), "Failed to load file: "s + source + "\n");
            // A failed load has to leave everything about the earlier document in place: its
            // bytes, the text shown, whether it is read-only, and the ability to save it.
            EXPECT_EQ(content(), kept);
            EXPECT_EQ(editorText(), c.shown);
            EXPECT_EQ(showsReadOnlyNotice(), c.readOnly);
            save("after.txt");
            EXPECT_EQ(readFile("after.txt"), kept);
            EXPECT_EQ(err.take(), "");
        }
    }
}

#ifdef __linux__
// A child process, put under a memory limit by `limit` (false: it could not be), loads a
// document, then /dev/zero, then saves what it holds; its exit code tells whether it came back
// with the document it had, and its standard error goes to "stderr.txt".
void expectEndlessSourceToFailInAChild(const std::function<bool()>& limit)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer holds freed memory back (its quarantine, 256 MiB by "
                    "default) beyond what the load counts, in the room the limit leaves";
#endif
    std::fflush(nullptr); // the child must not write out what the parent has buffered
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child leaves by _exit on every path, so it runs none of the parent's exit handlers or
    // remaining tests. Codes 10 and 11 mean the setup failed, 12 a wrong document and 13 an
    // exception.
    if (child == 0) {
        // Redirecting descriptor 2 itself puts whatever the child writes to standard error into a
        // file the parent can read afterwards.
        const int log = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (log < 0 || dup2(log, 2) < 0)
            _exit(10);
        // Applied after the fork, so the limit binds the child and the parent goes on without it.
        if (!limit())
            _exit(11);
        try {
            CodeEditor editor;
            writeFile("doc.txt", "the document\n");
            editor.loadFile("doc.txt");
            // /dev/zero never reaches an end, so only the load's own check of the memory left can
            // stop it short of the limit.
            editor.loadFile("/dev/zero");
            editor.saveFile("kept.txt");
            _exit(CodeEditorInspector::content(editor) == "the document\n" ? 0 : 12);
        } catch (...) {
            _exit(13); // and never go on with the parent's tests
        }
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit code, so this case is told apart before the code is
    // read.
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status)
                                   << " (9: killed, as by the kernel when memory ran out)";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // An exact match: loading doc.txt and saving kept.txt must have reported nothing.
    EXPECT_EQ(readFile("stderr.txt"), "Failed to load file: /dev/zero\n");
    EXPECT_EQ(readFile("kept.txt"), "the document\n");
}

// 256 MiB on top of what is already in use, room for the child to work while an endless source
// still meets the limit soon.
constexpr std::uintmax_t kSpare = std::uintmax_t{256} << 20;

bool limitTo(int resource, std::uintmax_t bytes)
{
    // Sets the soft and the hard limit alike. A failure comes back as false, which the child turns
    // into exit code 11.
    const rlimit limit{bytes, bytes};
    return setrlimit(resource, &limit) == 0;
}

TEST(CodeEditorMemory, EndlessSourceFailsBeforeMemoryRunsOut)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space, so no address-space "
                    "limit can be set under it";
#endif
    TempDir dir;
    // Measured before the fork, as the child starts with the same mappings. The check below rules
    // out a reading of 0, which would leave a limit of the spare 256 MiB alone.
    const std::uintmax_t mapped = statusBytes("VmSize:");
    ASSERT_GT(mapped, 0u);
    expectEndlessSourceToFailInAChild([mapped] { return limitTo(RLIMIT_AS, mapped + kSpare); });
}

TEST(CodeEditorMemory, EndlessSourceFailsWithinTheDataLimit)
{
    TempDir dir;
    // The same scheme against RLIMIT_DATA, which does not count every mapping as RLIMIT_AS does.
    // The starting point is therefore the data size and not the whole address space.
    const std::uintmax_t data = statusBytes("VmData:");
    ASSERT_GT(data, 0u);
    expectEndlessSourceToFailInAChild([data] { return limitTo(RLIMIT_DATA, data + kSpare); });
}

// As in a container limited to what it uses: the kernel kills a process of the cgroup that
// charges more than the limit, whatever the machine has free.
TEST(CodeEditorMemory, EndlessSourceFailsWithinTheMemoryCgroup)
{
    TempDir dir;
    const MemoryCgroup cgroup;
    // Making a cgroup may not be possible where the tests run; the test is then skipped with the
    // reason and does not fail.
    if (!cgroup.made())
        GTEST_SKIP() << cgroup.whyNot();
    expectEndlessSourceToFailInAChild([&cgroup] {
        unsigned long long used = 0;
        // The order matters: the child joins, then the usage is read, then the limit is set from
        // it. && keeps this order and stops at the first step that fails, which ends the child
        // with code 11.
        return cgroup.add(getpid()) && cgroup.usage(used) && cgroup.limit(used + kSpare);
    });
}

// A full disk, through the panel: the old file stays whole and so does the document.
TEST_F(CodeEditorPanel, SavingOntoAFullDiskKeepsTheOldFileAndTheDocument)
{
    ScratchMount disk = ScratchMount::tmpfs("disk", 64 << 10);
    if (!disk.mounted())
        GTEST_SKIP() << disk.whyNot();
    const std::string old = document(4000);
    writeFile("disk/doc.txt", old);
    disk.fill(2 * 4096);
    // 16000 bytes leave room in the field for the typed character, so the text to be saved is an
    // edited one of 16001 bytes.
    writeFile("edited.txt", document(16000));
    load("edited.txt");
    edit({key(ImGuiKey_End, true), chars("!")});
    const std::string edited = document(16000) + "!";
    ASSERT_EQ(content(), edited);
    // The save must leave no new entry in the working folder, such as a partly written file.
    const std::set<std::string> before = std::set<std::string>{"disk", "edited.txt"};

    save("disk/doc.txt");

    EXPECT_EQ(err.take(), "Failed to save file: disk/doc.txt\n");
    // Compared inside EXPECT_TRUE so that a failure does not print thousands of bytes of text.
    EXPECT_TRUE(readFile("disk/doc.txt") == old) << "the old file changed";
    EXPECT_EQ(folderEntries(), before);
    EXPECT_EQ(content(), edited);
    save("copy.txt");
    EXPECT_TRUE(readFile("copy.txt") == edited);
    EXPECT_EQ(err.take(), "");
}
#endif

TEST_F(CodeEditorPanel, EmptyPathSaveOrLoadReportsAndTouchesNothing)
{
    writeFile("doc.txt", "text\n");
    load("doc.txt");
    setPath("");
    const auto entries = folderEntries();

    // Each button comes twice and in turn, so the message has to appear on every click and neither
    // button may change what the other one finds.
    for (const char* button : {"Save", "Load", "Save", "Load"}) {
        SCOPED_TRACE(button);
        gui.click(kPanel, button);

        EXPECT_EQ(err.take(), "Error: No file path specified!\n");
        EXPECT_EQ(folderEntries(), entries);
        EXPECT_EQ(readFile("doc.txt"), "text\n");
        EXPECT_EQ(content(), "text\n");
        EXPECT_EQ(editorText(), "text\n");
    }
}

TEST_F(CodeEditorPanel, SavingWhereNoFileCanBeMadeReports)
{
    writeFile("doc.txt", "payload\n");
    writeFile("plain", "a file, not a folder");
    std::filesystem::create_directory("folder");
    load("doc.txt");
    const auto entries = folderEntries();

    // Three ways to fail: the parent folder does not exist, the parent is a plain file, and the
    // target itself is a folder.
    for (const char* path : {"missing/out.txt", "plain/out.txt", "folder"}) {
        SCOPED_TRACE(path);
        save(path);
        EXPECT_EQ(err.take(), "Failed to save file: "s + path + "\n");
        EXPECT_EQ(folderEntries(), entries);
    }
    EXPECT_EQ(readFile("plain"), "a file, not a folder");
    // folderEntries does not look into subfolders, so a file left inside this one needs its own
    // check.
    EXPECT_TRUE(std::filesystem::is_empty("folder"));
}

#ifndef _WIN32
TEST_F(CodeEditorPanel, SavingToAFullDiskReportsAndKeepsTheDocument)
{
    // Small enough to sit in the stream's buffer until the close, and large enough to be
    // written through at once.
    for (const std::string& bytes : {"payload\n"s, document(100000)}) {
        SCOPED_TRACE(bytes.size());
        writeFile("doc.txt", bytes);
        load("doc.txt");

        // /dev/full can be opened, but each write to it fails for lack of space, so the error
        // shows only when the bytes really go out.
        save("/dev/full");
        EXPECT_EQ(err.take(), "Failed to save file: /dev/full\n");
        EXPECT_EQ(content(), bytes);

        // After the failed save the document has to be complete enough to be written elsewhere,
        // byte for byte.
        save("copy.txt");
        EXPECT_EQ(readFile("copy.txt"), bytes);
        EXPECT_EQ(err.take(), "");
    }
}
#endif

} // namespace
