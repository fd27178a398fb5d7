// Editing in the Code Editor's text field through the keyboard and the clipboard: undo and redo
// back to the exact bytes loaded, cut, copy and paste that keep every character, a paste that
// does not fit, the lines that say a field is full, and the unsaved-changes line through undo.

#include "CodeEditorFixture.h"

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

using namespace std::string_literals;
using namespace editor_test;

namespace {

const Step kUndo = key(ImGuiKey_Z, true);
const Step kRedo = key(ImGuiKey_Y, true);
const Step kSelectAll = key(ImGuiKey_A, true);
const Step kCut = key(ImGuiKey_X, true);
const Step kPaste = key(ImGuiKey_V, true);
const Step kStart = key(ImGuiKey_Home, true);
const Step kEnd = key(ImGuiKey_End, true);

std::vector<Step> steps(std::initializer_list<std::vector<Step>> parts)
{
    std::vector<Step> all;
    for (const std::vector<Step>& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

std::vector<Step> times(int count, const Step& step)
{
    return std::vector<Step>(static_cast<std::size_t>(count), step);
}

// The document of the keys that once crashed the editor, and where Home, Enter put a line break
// in it: before its last line, which has no line end.
const std::string kCrashDocument = document(600);
const std::string kCrashEdited = kCrashDocument.substr(0, kCrashDocument.rfind('\n') + 1) + "\n" +
                                 kCrashDocument.substr(kCrashDocument.rfind('\n') + 1);
const std::vector<Step> kCrashKeys = {kSelectAll, kCut, kPaste, key(ImGuiKey_Home),
                                      key(ImGuiKey_Enter)};

TEST_F(CodeEditorPanel, EditsUndoAndRedoToTheExactBytes)
{
    struct Case {
        const char* name;
        std::string bytes;     // the file loaded
        std::string clipboard; // what a paste pastes, unless the steps cut or copy first
        std::vector<Step> steps;
        std::string edited;   // the document after the steps, as Save writes it
        std::string notice{}; // the line that says why an edit was not taken whole
    };
    const std::string big = document(16000);
    const std::string full = document(kBufferText);
    const std::string tooLong = document(16400);
    const std::vector<Case> cases = {
        {"the keys that crashed, then ten undos", kCrashDocument, "",
         steps({kCrashKeys, times(10, kUndo)}), kCrashDocument},
        {"the keys that crashed, ten undos, ten redos", kCrashDocument, "",
         steps({kCrashKeys, times(10, kUndo), times(10, kRedo)}), kCrashEdited},
        {"all of 16000 bytes typed over, undone", big, "", {kSelectAll, chars("x"), kUndo}, big},
        {"all of 16000 bytes typed over, undone, redone with Ctrl+Shift+Z",
         big,
         "",
         {kSelectAll, chars("x"), kUndo, shiftKey(ImGuiKey_Z, true)},
         "x"},
        {"a 16000-byte paste, undone", "", big, {kPaste, kUndo}, ""},
        {"a 16000-byte paste, undone, redone", "", big, {kPaste, kUndo, kRedo}, big},
        {"an edit after undo drops the redo",
         "base\n",
         "",
         {kEnd, chars("a"), kUndo, chars("b"), kRedo},
         "base\nb"},
        {"typing is one step, ended by a cursor move",
         "",
         "",
         {chars("abc"), key(ImGuiKey_LeftArrow), chars("d"), kUndo},
         "abc"},
        {"typing is one step, ended by Enter",
         "",
         "",
         {chars("ab"), key(ImGuiKey_Enter), chars("cd"), kUndo},
         "ab\n"},
        {"Backspace after typing is a step of its own",
         "",
         "",
         {chars("abc"), key(ImGuiKey_Backspace), kUndo},
         "abc"},
        {"Backspaces in a row are one step", "hello", "",
         steps({{kEnd}, times(3, key(ImGuiKey_Backspace)), {kUndo}}), "hello"},
        {"undo leaves the cursor at the change",
         "one two",
         "",
         {kEnd, chars("!"), kStart, kUndo, chars("X")},
         "one twoX"},
        {"redo leaves the cursor at the change",
         "one two",
         "",
         {kStart, chars("AB"), kEnd, kUndo, kRedo, chars("C")},
         "ABCone two"},
        {"CRLF, edited and undone to the bytes loaded",
         crlf("one\ntwo\n"),
         "",
         {kEnd, key(ImGuiKey_Enter), chars("three"), kStart, key(ImGuiKey_Delete), kUndo, kUndo,
          kUndo},
         crlf("one\ntwo\n")},
        {"byte order mark, all typed over and undone",
         "\xef\xbb\xbfmarked\n",
         "",
         {kSelectAll, chars("new"), kUndo},
         "\xef\xbb\xbfmarked\n"},
        {"a paste that does not fit",
         document(24),
         tooLong,
         {kSelectAll, kPaste},
         document(24),
         "Paste refused: 16400 bytes do not fit; the editor holds 16383"},
        {"a paste that fills the field exactly",
         big,
         std::string(383, 'y'),
         {kEnd, kPaste},
         big + std::string(383, 'y')},
        {"a paste one byte too long",
         big,
         std::string(384, 'y'),
         {kEnd, kPaste},
         big,
         "Paste refused: 384 bytes do not fit; the editor holds 16383"},
        {"a refused paste's line goes at the next edit that fits",
         big,
         std::string(384, 'y'),
         {kEnd, kPaste, chars("z")},
         big + "z"},
        {"a form feed through cut and paste",
         "page one\f\npage two\n",
         "",
         {kSelectAll, kCut, kPaste, kPaste},
         "page one\f\npage two\npage one\f\npage two\n"},
        {"Shift+Delete, Ctrl+Insert and Shift+Insert",
         "a\fb",
         "",
         {kSelectAll, shiftKey(ImGuiKey_Delete), shiftKey(ImGuiKey_Insert), kSelectAll,
          key(ImGuiKey_Insert, true), kEnd, shiftKey(ImGuiKey_Insert)},
         "a\fba\fb"},
        {"tabs and control characters pasted, CR LF and CR as LF",
         "x",
         "\t\x01\x1b\f|a\r\nb\rc\n",
         {kEnd, kPaste},
         "x\t\x01\x1b\f|a\nb\nc\n"},
        {"CR LF and CR pasted into a CRLF document",
         crlf("one\n"),
         "a\r\nb\rc",
         {kEnd, kPaste},
         crlf("one\na\nb\nc")},
        // As many bytes as the selection, in fewer characters: U+00E9 is two bytes.
        {"a paste over a selection of as many bytes, then typing",
         "abcd",
         "\xc3\xa9",
         {kStart, shiftKey(ImGuiKey_RightArrow), shiftKey(ImGuiKey_RightArrow), kPaste, chars("X")},
         "\xc3\xa9Xcd"},
        {"typing into a full document",
         full,
         "",
         {kEnd, chars("x")},
         full,
         "The editor holds at most 16383 bytes"},
        {"a character typed over a selection too small for it",
         full,
         "",
         {kEnd, shiftKey(ImGuiKey_LeftArrow), chars("\xc3\xa9")},
         full,
         "The editor holds at most 16383 bytes"},
        {"the full document's line goes at the next edit that fits",
         full,
         "",
         {kEnd, chars("x"), key(ImGuiKey_Backspace)},
         full.substr(0, kBufferText - 1)},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loadAndEdit(c.bytes, c.clipboard, c.steps);

        EXPECT_EQ(content(), c.edited);
        EXPECT_EQ(editNotice(), c.notice);
        EXPECT_EQ(contains(gui.screenText(), kUnsavedChanges), c.edited != c.bytes);
        save("saved.txt");
        EXPECT_EQ(readFile("saved.txt"), c.edited);
        std::filesystem::remove("saved.txt");
        EXPECT_EQ(err.take(), "");
    }
}

TEST_F(CodeEditorPanel, UnsavedChangesShowExactlyWhileTheTextDiffersFromTheSavedOne)
{
    writeFile("doc.txt", "text\n");
    load("doc.txt");
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool unsaved;
    };
    const std::vector<Case> cases = {
        {"typed", {kEnd, chars("x")}, true},
        {"undone to the text loaded", {kUndo}, false},
        {"redone", {kRedo}, true},
        {"deleted again by hand", {key(ImGuiKey_Backspace)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        edit(c.steps);
        EXPECT_EQ(contains(gui.screenText(), kUnsavedChanges), c.unsaved);
    }

    // Undo goes back past a save; the close question asks exactly while the text differs.
    edit({chars("y")});
    gui.click(kPanel, "Save");
    ASSERT_EQ(readFile("doc.txt"), "text\ny");
    edit({chars("z"), kUndo});
    EXPECT_FALSE(contains(gui.screenText(), kUnsavedChanges));
    editor.requestClose();
    EXPECT_TRUE(editor.readyToClose());
    EXPECT_FALSE(asking(kCloseQuestion));

    restart();
    writeFile("doc.txt", "text\n");
    load("doc.txt");
    edit({kEnd, chars("y")});
    gui.click(kPanel, "Save");
    edit({kUndo});
    EXPECT_EQ(content(), "text\n");
    EXPECT_TRUE(contains(gui.screenText(), kUnsavedChanges));
    editor.requestClose();
    EXPECT_TRUE(asking(kCloseQuestion));
    answer(kCloseQuestion, "Keep editing");
    EXPECT_EQ(err.take(), "");
}

TEST_F(CodeEditorPanel, AFailedLoadKeepsTheHistoryALoadStartsANewOne)
{
    writeFile("doc.txt", "text\n");
    load("doc.txt");
    edit({kEnd, chars("x")});

    load("missing.txt");
    answer(kLoadQuestion, "Load anyway");
    EXPECT_EQ(err.take(), "Failed to load file: missing.txt\n");
    edit({kUndo});
    EXPECT_EQ(content(), "text\n");
    EXPECT_FALSE(contains(gui.screenText(), kUnsavedChanges));
    edit({kRedo});
    EXPECT_EQ(content(), "text\nx");

    writeFile("other.txt", "other\n");
    load("other.txt");
    answer(kLoadQuestion, "Load anyway");
    edit({kUndo, kUndo});
    EXPECT_EQ(content(), "other\n");
    EXPECT_EQ(editorText(), "other\n");
    EXPECT_EQ(err.take(), "");
}

// Edits beside the marks drawn with a letter (accents, joiners): each case's file loaded, its
// keys, then the document as Save writes it.
struct MarkCase {
    const char* name;
    std::string bytes;
    std::vector<Step> steps;
    std::string edited;
};

class CodeEditorMarks : public CodeEditorPanel {
protected:
    void expectEdits(const std::vector<MarkCase>& cases)
    {
        for (const MarkCase& c : cases) {
            SCOPED_TRACE(c.name);
            loadAndEdit(c.bytes, "", c.steps);
            EXPECT_EQ(content(), c.edited);
            // The next case's load then has no unsaved work to ask about.
            save("saved.txt");
            EXPECT_EQ(readFile("saved.txt"), c.edited);
            std::filesystem::remove("saved.txt");
        }
    }
};

// A letter and the accents drawn on it are one character on screen: the arrow keys step over
// them at once, with Shift too, so that nothing typed ever lands between them.
TEST_F(CodeEditorMarks, ArrowKeysStepOverALetterAndItsAccentsWhole)
{
    const std::string accented = "e\u0301\u0323"; // e, a combining acute and a dot below
    const std::string line = "a" + accented + "b";
    const Step left = key(ImGuiKey_LeftArrow);
    const Step right = key(ImGuiKey_RightArrow);
    expectEdits({
        {"left onto it", line, {kEnd, left, left, chars("X")}, "aX" + accented + "b"},
        {"right onto it", line, {kStart, right, right, chars("X")}, "a" + accented + "Xb"},
        {"right, then back", line, {kStart, right, right, left, chars("X")}, "aX" + accented + "b"},
        {"selected with Shift, typed over",
         line,
         {kStart, right, shiftKey(ImGuiKey_RightArrow), chars("X")},
         "aXb"},
        // With no letter before it, an accent is a character of its own.
        {"an accent that starts the text", "\u0301b", {kStart, right, chars("X")}, "\u0301Xb"},
    });
}

// Where the field's own Delete, Backspace or typing leaves the cursor next to a mark drawn with
// the letter before it (a joiner, an accent), the run goes on and the next key acts there.
TEST_F(CodeEditorMarks, UndoStepsHoldBesideMarksDrawnWithALetter)
{
    const std::string joiner = "\u200d";
    // An emoji where the field's characters reach beyond U+FFFF; else a CJK character, as a
    // document with an emoji is read-only there.
    const std::string girl = sizeof(ImWchar) == 4 ? "\xf0\x9f\x91\xa7" : "\xe6\x97\xa5";
    const Step del = key(ImGuiKey_Delete);
    const Step backspace = key(ImGuiKey_Backspace);
    const Step down = key(ImGuiKey_DownArrow);
    const Step selectRight = shiftKey(ImGuiKey_RightArrow);
    const std::string deletes = girl + "\n" + joiner + "\nz";
    const std::string backspaces = "ab\n" + joiner + "z";
    const std::string typing = "x\n\u0301";
    expectEdits({
        {"two Deletes bring a joiner next to an emoji",
         deletes,
         {kStart, key(ImGuiKey_End), del, del},
         girl + "\nz"},
        {"two Deletes beside a joiner, undone at once",
         deletes,
         {kStart, key(ImGuiKey_End), del, del, kUndo},
         deletes},
        {"two Backspaces delete the characters before the cursor",
         backspaces,
         {kStart, down, backspace, backspace},
         "a" + joiner + "z"},
        {"two Backspaces beside a joiner, undone at once",
         backspaces,
         {kStart, down, backspace, backspace, kUndo},
         backspaces},
        {"typing before an accent", typing, {kStart, down, chars("a"), chars("b")}, "x\nab\u0301"},
        {"typing before an accent, undone at once",
         typing,
         {kStart, down, chars("a"), chars("b"), kUndo},
         typing},
        {"typed over a selection that starts with the typed letter",
         "abc\n",
         {kStart, selectRight, selectRight, chars("a"), chars("x"), kUndo},
         "abc\n"},
        {"typed over a selection that starts with another letter",
         "abc\n",
         {kStart, selectRight, selectRight, chars("q"), chars("x"), kUndo},
         "abc\n"},
    });
}

// GLFW hands on what a keysym names, also half of a surrogate pair, which UTF-8 cannot hold:
// both fields refuse it as they refuse any character they cannot hold.
TEST_F(CodeEditorPanel, ALoneSurrogateIsRefused)
{
    const auto typeSurrogate = [this] {
        ImGui::GetIO().AddInputCharacter(0xD800);
        gui.frame();
    };
    loadAndEdit("", "", {chars("a")});
    typeSurrogate();
    edit({chars("b")});
    EXPECT_EQ(content(), "ab");

    setPath("p");
    typeSurrogate();
    gui.type(".txt");
    gui.click(kPanel, "Save");
    EXPECT_EQ(readFile("p.txt"), "ab");
    EXPECT_EQ(editNotice(), "");
    EXPECT_EQ(err.take(), "");
}

} // namespace
