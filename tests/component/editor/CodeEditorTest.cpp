// The Code Editor panel's loads and saves, driven as a user drives them: the bytes on disk, the
// console lines and what the panel shows.

#include "CodeEditorFixture.h"
#ifdef __linux__
#include "ChildProcess.h"
#include "MemoryCgroup.h"
#include "ScratchMount.h"
#endif
#ifndef _WIN32
#include "PipeWriter.h"
#endif

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace std::string_literals;
using namespace editor_test;

namespace {

const std::string kEmoji = "\xf0\x9f\x98\x80"; // U+1F600
// What a text field of 16-bit characters makes of a character beyond U+FFFF: U+FFFD.
const std::string kEmojiAsTyped = sizeof(ImWchar) == 4 ? kEmoji : "\xef\xbf\xbd";

TEST_F(CodeEditorPanel, SaveWithNothingTypedWritesAnEmptyFile)
{
    // The second round removes the out.txt that the first one saved, so the path is free again and
    // Save has no question to ask.
    for (bool existing : {true, false}) {
        SCOPED_TRACE(existing ? "over an existing file" : "new file");
        if (existing)
            writeFile("out.txt", "text that was there\nbefore\n");
        else
            std::filesystem::remove("out.txt");

        save("out.txt");
        if (existing)
            answer(kOverwriteQuestion, "Overwrite");

        EXPECT_EQ(readFile("out.txt"), "");
        EXPECT_EQ(err.take(), "");
    }
}

TEST_F(CodeEditorPanel, LoadThenSaveUnchangedWritesTheSameBytes)
{
    // A row gives the bytes on disk, the text the field shows and whether the document is
    // read-only. Where an editable row shows other text than its bytes, the difference is format
    // (CR LF, byte order mark) that Save has to put back. The length limit counts the text as
    // edited: CR LF text of kBufferText bytes once its CRs are gone still fits, while one byte
    // more makes it read-only and shown raw, CRs included. The zero-byte rows need the s suffix,
    // since a plain literal would end at the zero.
    const std::vector<DocumentCase> cases = {
        {"empty", "", "", false},
        {"one line, no line end", "hello", "hello", false},
        {"tabs, trailing spaces, blank lines", "first\n\tsecond  \n\n\nlast\n",
         "first\n\tsecond  \n\n\nlast\n", false},
        {"mixed line ends", "first\r\n\tsecond  \n\n\nlast\n", "first\r\n\tsecond  \n\n\nlast\n",
         true},
        {"CRLF, edited as LF", "one\r\ntwo\r\n", "one\ntwo\n", false},
        {"byte order mark, kept out of the field", "\xef\xbb\xbfmarked\n", "marked\n", false},
        {"not UTF-8", "caf\xe9\n", "caf\xe9\n", true},
        {"exactly fills the buffer", document(kBufferText), document(kBufferText), false},
        {"one byte longer than the buffer", document(kBufferText + 1), document(kBufferText), true},
        {"far longer than the buffer", document(50000), document(kBufferText), true},
        {"CRLF, fills the buffer once edited as LF", crlf(document(kBufferText)),
         document(kBufferText), false},
        {"CRLF, a byte longer than the buffer as LF", crlf(document(kBufferText + 1)),
         crlf(document(kBufferText + 1)).substr(0, kBufferText), true},
        {"a byte order mark and a full buffer", "\xef\xbb\xbf" + document(kBufferText),
         document(kBufferText), false},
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
        // With the loaded bytes still on disk, a Save that wrote nothing would pass the comparison
        // too. The different text on disk also makes Save ask first, so nothing is written until
        // the answer.
        gui.click(kPanel, "Save");
        answer(kChangedQuestion, "Overwrite");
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
    // The second argument of key() holds Ctrl: Home and End go to the ends of the document with it
    // and to the ends of the line without it. In "split a line", Ctrl+Home and End put the cursor
    // after "hello world", the left arrow moves it before the "d", and Enter gives "hello worl",
    // "d" and "second line".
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
        // The case before ended with a Save, so the document has no unsaved edits and this load
        // replaces it without asking.
        writeFile("edit.txt", original);
        load("edit.txt");

        edit(c.steps);
        // content() is the document as Save would write it, editorText() what the field holds.
        // Checking the first before the Save and both results after it tells a lost edit from a
        // bad write.
        EXPECT_EQ(content(), c.expected);
        gui.click(kPanel, "Save");

        EXPECT_EQ(readFile("edit.txt"), c.expected);
        EXPECT_EQ(editorText(), c.expected);
        EXPECT_EQ(err.take(), "");
    }
}

TEST_F(CodeEditorPanel, EditsKeepTheDocumentsFormat)
{
    const Step selectAll = key(ImGuiKey_A, true);
    // One edit of a document and the bytes it must save as. The clipboard is set even for rows
    // that do not paste from it; a row that cuts first overwrites it with the cut text.
    struct Case {
        const char* name;
        std::string bytes;
        std::string clipboard; // what Ctrl+V pastes, unless the steps cut first
        std::vector<Step> steps;
        std::string saved;
    };
    const std::string tabs = "\tTAB\n    FOUR\n\t\tTWO\n";
    const std::string lines = "line1\r\nline2\r\n";
    const std::string marked = "\xef\xbb\xbfhello";
    const std::string latin1 = "caf\xe9 au lait;";
    // Typed and pasted line breaks take the document's own line end: "a\nb\n" pasted into CR LF
    // text saves as "a\r\nb\r\n", and "a\r\nb" pasted into LF text as "a\nb". A document without a
    // line break gets LF. The byte order mark is outside the field, so "A" typed after Ctrl+Home
    // lands behind it. That row splits its literal because a hex escape runs on over hex digits,
    // and "A" is one.
    const std::vector<Case> cases = {
        {"tabs cut and pasted back",
         tabs,
         "",
         {selectAll, key(ImGuiKey_X, true), key(ImGuiKey_V, true)},
         tabs},
        {"a tab typed",
         tabs,
         "",
         {key(ImGuiKey_Home, true), key(ImGuiKey_Tab), chars("x")},
         "\tx" + tabs},
        {"a tab pasted", "ab", "\t", {key(ImGuiKey_End, true), key(ImGuiKey_V, true)}, "ab\t"},
        {"CRLF, End of the first line",
         lines,
         "",
         {key(ImGuiKey_Home, true), key(ImGuiKey_End), chars("X")},
         "line1X\r\nline2\r\n"},
        {"CRLF, Enter",
         lines,
         "",
         {key(ImGuiKey_Home, true), key(ImGuiKey_End), key(ImGuiKey_Enter), chars("new")},
         "line1\r\nnew\r\nline2\r\n"},
        {"CRLF, Delete at a line end joins the lines",
         lines,
         "",
         {key(ImGuiKey_Home, true), key(ImGuiKey_End), key(ImGuiKey_Delete)},
         "line1line2\r\n"},
        {"CRLF, cut and pasted back",
         lines,
         "",
         {selectAll, key(ImGuiKey_X, true), key(ImGuiKey_V, true)},
         lines},
        {"CRLF, text with LF pasted",
         lines,
         "a\nb\n",
         {key(ImGuiKey_End, true), key(ImGuiKey_V, true)},
         "line1\r\nline2\r\na\r\nb\r\n"},
        {"LF, text with CRLF pasted",
         "one\n",
         "a\r\nb",
         {key(ImGuiKey_End, true), key(ImGuiKey_V, true)},
         "one\na\nb"},
        {"no line break, Enter",
         "single",
         "",
         {key(ImGuiKey_End, true), key(ImGuiKey_Enter)},
         "single\n"},
        {"byte order mark, typed before the text",
         marked,
         "",
         {key(ImGuiKey_Home, true), chars("A")},
         "\xef\xbb\xbf"
         "Ahello"},
        {"byte order mark and CRLF, all cut and pasted back",
         "\xef\xbb\xbf" + lines,
         "",
         {selectAll, key(ImGuiKey_X, true), key(ImGuiKey_V, true), chars("!")},
         "\xef\xbb\xbf" + lines + "!"},
        {"emoji typed",
         "ab",
         "",
         {key(ImGuiKey_Home, true), key(ImGuiKey_RightArrow), chars(kEmoji)},
         "a" + kEmojiAsTyped + "b"},
        {"emoji pasted",
         "ab",
         kEmoji,
         {key(ImGuiKey_Home, true), key(ImGuiKey_RightArrow), key(ImGuiKey_V, true)},
         "a" + kEmojiAsTyped + "b"},
        // Read-only: no edit reaches the document.
        {"mixed line ends",
         "line1\r\nline2\n",
         "",
         {key(ImGuiKey_Home, true), key(ImGuiKey_End), chars("X")},
         "line1\r\nline2\n"},
        {"a lone CR",
         "before\rafter",
         "",
         {key(ImGuiKey_Home, true), key(ImGuiKey_Delete)},
         "before\rafter"},
        {"Latin-1 byte next to a Delete",
         latin1,
         "",
         {key(ImGuiKey_Home, true), key(ImGuiKey_RightArrow), key(ImGuiKey_RightArrow),
          key(ImGuiKey_RightArrow), key(ImGuiKey_Delete)},
         latin1},
        {"broken UTF-8, all cut",
         "cut \xe2\x82 short",
         "",
         {selectAll, key(ImGuiKey_X, true)},
         "cut \xe2\x82 short"},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loadAndEdit(c.bytes, c.clipboard, c.steps);
        EXPECT_EQ(content(), c.saved);
        // Modified means different from the loaded bytes, not merely edited: text cut and pasted
        // straight back must count as unmodified, and so must a read-only document that refused
        // its keys.
        EXPECT_EQ(CodeEditorInspector::modified(editor), c.saved != c.bytes);

        // Rows that end with the bytes they began with would pass even if Save did nothing, so
        // other text is put on disk first; that in turn brings up the question.
        writeFile("doc.txt", "changed on disk in the meantime");
        gui.click(kPanel, "Save");
        answer(kChangedQuestion, "Overwrite");
        EXPECT_EQ(readFile("doc.txt"), c.saved);
        EXPECT_EQ(err.take(), "");
    }
}

TEST_F(CodeEditorPanel, TabStaysInTheTextField)
{
    // Tab normally moves the focus in Dear ImGui. If it did so here, the "b" and "c" typed after
    // it would miss the text field.
    edit({chars("a"), key(ImGuiKey_Tab), chars("b"), key(ImGuiKey_Tab), key(ImGuiKey_Tab),
          chars("c")});
    EXPECT_EQ(content(), "a\tb\t\tc");

    // The path field takes no tab; its Tab goes where Dear ImGui sends it.
    setPath("out.txt");
    // Both ends are checked by the one save: a tab kept by File Path would give the file another
    // name, and one that reached the document would add a tab to the saved text.
    gui.press(ImGuiKey_Tab);
    gui.click(kPanel, "Save");
    EXPECT_EQ(readFile("out.txt"), "a\tb\t\tc");
    EXPECT_EQ(err.take(), "");
}

TEST_F(CodeEditorPanel, ReadOnlyNoticeSaysWhatIsShownAndWhy)
{
    // The number after "of" counts the bytes on disk, CRs included, and offsets count from zero:
    // "abc" before a zero byte gives 3. Length is reported ahead of a zero byte, as the row of
    // 30000 bytes plus one zero shows. A lone CR is reported as mixed line ends, like CR LF beside
    // LF.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {document(20000),
         "Read-only: too long for the editor; showing the first 16383 of 20000 bytes"},
        {crlf(document(kBufferText + 1)),
         "Read-only: too long for the editor; showing the first 16383 of " +
             std::to_string(crlf(document(kBufferText + 1)).size()) + " bytes"},
        {"abc\0def"s, "Read-only: holds a zero byte, at offset 3; showing the text before it"},
        {document(30000) + "\0"s,
         "Read-only: too long for the editor; showing the first 16383 of 30001 bytes"},
        {"caf\xe9 au lait;",
         "Read-only: not UTF-8 (at offset 3), an edit could change bytes; showing all 13 bytes"},
        {"a\r\nb\nc", "Read-only: mixed line ends, an edit could split CR LF; showing all 6 bytes"},
        {"a\rb", "Read-only: mixed line ends, an edit could split CR LF; showing all 3 bytes"},
    };
    for (const auto& [bytes, notice] : cases) {
        SCOPED_TRACE(notice);
        writeFile("doc.txt", bytes);
        load("doc.txt");
        EXPECT_EQ(screenLine(kReadOnly), notice);
    }
    // Characters beyond U+FFFF are kept by a text field of 32-bit characters only.
    writeFile("doc.txt", "a" + kEmoji);
    load("doc.txt");
    // An empty result stands for no such line on the screen. The five bytes are the "a" and the
    // four of the emoji.
    EXPECT_EQ(screenLine(kReadOnly),
              sizeof(ImWchar) == 4 ? ""
                                   : "Read-only: characters beyond U+FFFF, which this build cannot "
                                     "edit; showing all 5 bytes");
    EXPECT_EQ(err.take(), "");
}

TEST_F(CodeEditorPanel, UndoAfterLoadNeverReplaysOntoTheLoadedText)
{
    const std::string bytes = "one line\nanother line\n";
    writeFile("doc.txt", bytes);
    load("doc.txt");
    // This edit leaves an undo record for text inserted at offset 0. Replayed onto the freshly
    // loaded text, it would delete "on" from "one line".
    edit({key(ImGuiKey_Home, true), chars("XY")});
    ASSERT_EQ(content(), "XY" + bytes);

    // File Path still names doc.txt, so a click on Load reads the same file again. The unsaved
    // "XY" makes it ask before it throws the edit away.
    gui.click(kPanel, "Load");
    answer(kLoadQuestion, "Load anyway");
    // With the history emptied by the Load, both undos find nothing to take back and the text
    // stays as loaded.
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

    // Listing the folder checks the names themselves. A name converted wrongly in the same way for
    // writing and for reading could still find its file and pass the other checks.
    EXPECT_EQ(folderEntries(), (std::set<std::string>{name, copy}));
    EXPECT_EQ(readFile(copy), "konnichiwa\n");
    EXPECT_EQ(err.take(), "");
}

TEST_F(CodeEditorPanel, TypedLinesSaveAndLoadBackExactly)
{
    // Line breaks come in two ways here, as the Enter key and as "\n" among the typed characters,
    // and both must reach the file as a single LF. The spaces before "return" must stay as typed,
    // with no indentation added.
    edit({chars("int main()"), key(ImGuiKey_Enter), chars("{\n    return 0;\n}\n\n")});
    const std::string typed = "int main()\n{\n    return 0;\n}\n\n";
    save("main.cpp");
    EXPECT_EQ(readFile("main.cpp"), typed);

    // The saved text is replaced before the load; otherwise a load that changed nothing would
    // leave the expected text in place.
    edit({key(ImGuiKey_A, true), chars("something else")});
    ASSERT_EQ(content(), "something else");
    load("main.cpp");
    answer(kLoadQuestion, "Load anyway");
    EXPECT_EQ(editorText(), typed);
    EXPECT_EQ(content(), typed);
    EXPECT_EQ(err.take(), "");
}

TEST_F(CodeEditorPanel, NothingOfTheEarlierTextStaysBehind)
{
    // Two texts in turn, the second of which must leave no trace of the first. The second comes
    // either from an edit of the first or, when there are no steps, from a file loaded over it.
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
        // The draft is typed into whatever document the row before left, so this row depends on
        // its place: "all text deleted" leaves an empty one, and the assertion would fail after a
        // row that ends with text.
        if (c.typedFirst) {
            edit({chars(c.first)});
            ASSERT_EQ(content(), c.first);
        } else {
            writeFile("first.txt", c.first);
            load("first.txt");
        }
        // Only a typed draft counts as unsaved here, so only that row has a question to answer. A
        // first text loaded from a file is unmodified and is replaced at once.
        if (c.steps.empty()) {
            writeFile("second.txt", c.second);
            load("second.txt");
            if (c.typedFirst)
                answer(kLoadQuestion, "Load anyway");
        } else {
            edit(c.steps);
        }
        EXPECT_EQ(content(), c.expected);

        // Later frames must not bring the old text back into the field.
        for (int i = 0; i < 5; ++i)
            gui.frame();
        EXPECT_EQ(editorText(), c.expected);
        // The file already holds more text than any row expects ("" or "ab"), so a save that did
        // not cut it to length would leave a tail behind. Being there, it also makes Save ask.
        writeFile("out.txt", "there before");
        save("out.txt");
        answer(kOverwriteQuestion, "Overwrite");
        EXPECT_EQ(readFile("out.txt"), c.expected);
        EXPECT_EQ(err.take(), "");
    }
}

// Editors drawn in turn share the one editing buffer: each shows its own text again, whatever the
// other put there, even after as many changes of its text as the other made of its own.
TEST_F(CodeEditorPanel, EditorsDrawnInTurnEachShowTheirOwnText)
{
    writeFile("one.txt", "first\n");
    load("one.txt");
    edit({key(ImGuiKey_End, true), chars("x")});
    // A second editor made as the first was: by then each text has changed as often.
    CodeEditor other = std::move(editor);
    // A fresh editor takes the place of the moved-from one before the panel is drawn again. It
    // then goes through one load and one typed character, just as the first did.
    editor = CodeEditor();
    restart();
    writeFile("two.txt", "second\n");
    load("two.txt");
    edit({key(ImGuiKey_End, true), chars("y")});
    ASSERT_EQ(content(), "second\ny");

    // Each round swaps the two editors, so the expected texts alternate, beginning with the one
    // set aside in `other`. The third round returns to an editor that has already been shown once
    // since the swaps began.
    for (const char* shown : {"first\nx", "second\ny", "first\nx"}) {
        SCOPED_TRACE(shown);
        // An active field would hand its own copy of the text to the editor drawn next.
        gui.click(kPanel, kPathField);
        // One frame is drawn with the focus in File Path before the swap, and one after it. The
        // swapped-in editor therefore has a single frame in which to put its own text into the
        // shared buffer.
        gui.frame();
        std::swap(editor, other);
        gui.frame();
        EXPECT_EQ(editorText(), shown);
        EXPECT_EQ(content(), shown);
    }
    EXPECT_EQ(err.take(), "");
}

TEST_F(CodeEditorPanel, PathFieldTakesOnlyTheFirst255BytesAndSaysSo)
{
    std::string typed;
    // The letters run on in a cycle, so the 256-byte prefix looked for below cannot turn up on
    // screen by chance, as it could with a single repeated letter.
    for (int i = 0; i < 300; ++i)
        typed += static_cast<char>('a' + i % 26);
    const std::string taken = typed.substr(0, 255);

    save(typed);

    EXPECT_EQ(err.take(), "");
    // The set has exactly one name: the path was cut before the save, and no second file came from
    // the longer text.
    EXPECT_EQ(folderEntries(), std::set<std::string>{taken});
    EXPECT_EQ(readFile(taken), "");
    const std::string screen = gui.screenText();
    EXPECT_TRUE(contains(screen, taken));
    EXPECT_FALSE(contains(screen, typed.substr(0, 256)));
    EXPECT_EQ(lineStarting(screen, "File Path holds"), "File Path holds at most 255 bytes");

    // The line goes with the next edit that fits.
    gui.click(kPanel, kPathField);
    gui.press(ImGuiKey_End);
    gui.press(ImGuiKey_Backspace);
    EXPECT_EQ(editNotice(), "");
    // The Backspace left 254 bytes, so "x" fills the field to 255 and "y" is the one refused,
    // which brings the line back.
    gui.type("xy");
    EXPECT_EQ(editNotice(), "File Path holds at most 255 bytes");
}

// File Path pastes as the text field does: every character kept (a path may hold a tab or a
// line break), a byte that is not UTF-8 as U+FFFD, a paste that does not fit refused whole.
TEST_F(CodeEditorPanel, PathFieldKeepsWhatIsPasted)
{
    const std::string full(250, 'p');
    // One paste into File Path. An empty `shown` means that the outcome line shows the path
    // unchanged, and an empty `notice` that no line may appear; the row for the refused paste
    // passes an empty `shown` just to reach `notice`.
    struct Case {
        const char* name;
        std::string typed; // in File Path before the paste, the cursor at its end
        std::string clipboard;
        std::vector<Step> keys; // before the paste
        Step paste;
        std::string path;
        std::string shown{}; // how the outcome line after a save shows it, where it differs
        std::string notice{};
    };
    const Step ctrlV = key(ImGuiKey_V, true);
    // The byte E9 would open a three-byte UTF-8 sequence, so a careless decoder could swallow the
    // ".t" after it; only the byte itself may become U+FFFD. For length, 250 bytes plus five make
    // the full 255, while plus six none of the six are taken. In the outcome line a tab or line
    // break appears as a backslash and a letter, which keeps the message on one line.
    const std::vector<Case> cases = {
        {"a byte that is not UTF-8 eats nothing",
         "",
         "caf\xe9.txt",
         {},
         ctrlV,
         "caf\xef\xbf\xbd.txt"},
        {"a tab", "", "a\tb.txt", {}, ctrlV, "a\tb.txt", "a\\tb.txt"},
        {"a line break", "", "line\nbreak.txt", {}, ctrlV, "line\nbreak.txt", "line\\nbreak.txt"},
        {"CR LF", "", "x\r\ny.txt", {}, ctrlV, "x\r\ny.txt", "x\\r\\ny.txt"},
        {"at the cursor, with Shift+Insert",
         "dir-",
         "f.txt",
         {},
         shiftKey(ImGuiKey_Insert),
         "dir-f.txt"},
        {"over a selection", "old.txt", "new.txt", {key(ImGuiKey_A, true)}, ctrlV, "new.txt"},
        {"exactly filling the field", full, "12345", {}, ctrlV, full + "12345"},
        {"one byte too long, refused whole",
         full,
         "123456",
         {},
         ctrlV,
         full,
         "",
         "File Path holds at most 255 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setPath(c.typed);
        gui.setClipboard(c.clipboard);
        // These presses go to the field that has the focus, which setPath() must have left in File
        // Path with the cursor at the end of the typed text.
        for (const Step& step : c.keys)
            gui.press(step.key, step.ctrl, step.shift);
        gui.press(c.paste.key, c.paste.ctrl, c.paste.shift);
        EXPECT_EQ(CodeEditorInspector::filePath(editor), c.path);
        EXPECT_EQ(editNotice(), c.notice);

        gui.click(kPanel, "Save");
        const std::string shown = c.shown.empty() ? c.path : c.shown;
#ifndef _WIN32
        EXPECT_EQ(screenLine("Saved "), "Saved " + shown + " (0 bytes)");
        EXPECT_TRUE(fileExists(c.path));
        std::filesystem::remove(c.path);
#else
        // Windows takes no tab or line break in a name: the line says so, escaped as well.
        EXPECT_TRUE(contains(gui.screenText(), shown));
        // Reading the captured console lines also discards them, so a save that Windows refused
        // does not fail the shared check below.
        err.take();
#endif
        EXPECT_EQ(err.take(), "");
    }
}

TEST_F(CodeEditorPanel, FullBufferRefusesFurtherCharacters)
{
    const std::string full = document(kBufferText);
    writeFile("full.txt", full);
    load("full.txt");
    // A read-only document would refuse the keys as well, and the test would then pass without
    // ever reaching the buffer's limit.
    ASSERT_FALSE(showsReadOnlyNotice());

    edit({key(ImGuiKey_End, true), chars("xyz")});
    EXPECT_EQ(content(), full);
    EXPECT_EQ(editorText(), full);

    // One byte freed makes room for exactly one more.
    edit({key(ImGuiKey_End, true), key(ImGuiKey_Backspace), chars("xy")});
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

        // With an empty clipboard Ctrl+V would have nothing to insert, and the paste among the
        // keys below would prove nothing.
        gui.setClipboard("pasted");
        edit({chars("Q"), key(ImGuiKey_Enter), key(ImGuiKey_Backspace), key(ImGuiKey_Home, true),
              key(ImGuiKey_Delete), key(ImGuiKey_V, true), key(ImGuiKey_A, true),
              key(ImGuiKey_Delete), key(ImGuiKey_X, true)});
        // The document keeps its full bytes while the field shows just the part before the limit
        // or the zero byte. A Save built from the field would cut the file down to that part.
        EXPECT_EQ(content(), c.bytes);
        EXPECT_EQ(editorText(), c.shown);

        writeFile("big.txt", "changed on disk in the meantime");
        gui.click(kPanel, "Save");
        answer(kChangedQuestion, "Overwrite");
        EXPECT_EQ(readFile("big.txt"), c.bytes);

        // Being read-only belongs to the loaded document, not to the panel: the next one that fits
        // takes edits again. No question comes up, because the refused keys left nothing unsaved.
        writeFile("small.txt", "small\n");
        load("small.txt");
        EXPECT_FALSE(showsReadOnlyNotice());
        edit({key(ImGuiKey_End, true), chars("!")});
        gui.click(kPanel, "Save");
        EXPECT_EQ(readFile("small.txt"), "small\n!");
        EXPECT_EQ(err.take(), "");
    }
}

// Copy out of a read-only document: select all copies the whole document, not the part shown,
// another selection what it selects; what the clipboard cannot hold as text (a byte that is not
// UTF-8, a zero byte) goes as U+FFFD, and the panel says so.
TEST_F(CodeEditorPanel, CopyOutOfAReadOnlyDocument)
{
    const std::vector<Step> all = {key(ImGuiKey_A, true), key(ImGuiKey_C, true)};
    const std::string replaced = "Copied with U+FFFD for 1 byte that the clipboard cannot hold";
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<Step> steps;
        std::string copied;
        std::string notice; // the start of the panel's line; empty: none
    };
    // A document longer than the view is copied past what is shown, 20000 bytes rather than 16383,
    // and the panel says so; a fully shown one is copied without a line. In "Latin-1, a part" the
    // right arrow steps over the "c" before Shift+End, so "af" and the replaced byte are copied.
    // The literal with "def" is split because its letters are hex digits and would run into the
    // escape before them.
    const std::vector<Case> cases = {
        {"all of a long one", document(20000), all, document(20000),
         "Copied the whole document (20000 bytes)"},
        {"all, with Ctrl+Insert",
         document(20000),
         {key(ImGuiKey_A, true), key(ImGuiKey_Insert, true)},
         document(20000),
         "Copied the whole"},
        {"its first line",
         document(20000),
         {key(ImGuiKey_Home, true), shiftKey(ImGuiKey_End), key(ImGuiKey_C, true)},
         "line 1: the quick brown fox jumps over the dog",
         ""},
        {"mixed line ends, kept", "a\r\nb\n", all, "a\r\nb\n", ""},
        {"Latin-1", "caf\xe9\n", all, "caf\xef\xbf\xbd\n", replaced},
        {"Latin-1, a part",
         "caf\xe9",
         {key(ImGuiKey_Home, true), key(ImGuiKey_RightArrow), shiftKey(ImGuiKey_End),
          key(ImGuiKey_C, true)},
         "af\xef\xbf\xbd",
         replaced},
        {"a zero byte", "abc\0def\nghi"s, all,
         "abc\xef\xbf\xbd"
         "def\nghi",
         replaced},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile("shown.txt", c.bytes);
        load("shown.txt");
        ASSERT_TRUE(CodeEditorInspector::readOnly(editor));
        // A known text in the clipboard shows up a copy that did nothing.
        gui.setClipboard("before");
        edit(c.steps);
        EXPECT_EQ(gui.clipboard(), c.copied);
        const std::string line = screenLine("Copied");
        EXPECT_EQ(line.substr(0, c.notice.size()), c.notice);
        // The prefix check above passes on any line when the expected notice is empty, so this one
        // makes sure that no line appears where none is expected.
        EXPECT_EQ(line.empty(), c.notice.empty()) << line;
        EXPECT_EQ(content(), c.bytes);
    }
}

TEST_F(CodeEditorPanel, LoadingAMissingFileKeepsTheEditedText)
{
    edit({chars("draft text")});

    load("missing.txt");
    // The question about unsaved edits comes before the file is tried, so it has to be answered
    // even for a load that then fails.
    answer(kLoadQuestion, "Load anyway");

    EXPECT_EQ(err.take(), "Failed to load file: missing.txt\n");
    // Opening a file in the wrong mode could create it; a failed load must leave nothing on disk.
    EXPECT_FALSE(fileExists("missing.txt"));
    EXPECT_EQ(editorText(), "draft text");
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
    PipeWriter writer("pipe");
    writer.send({sent});
    load("pipe");
    writer.finish();

    EXPECT_EQ(err.take(), "");
    EXPECT_EQ(content(), sent);
    EXPECT_EQ(editorText(), document(kBufferText));
    save("received.txt");
    EXPECT_EQ(readFile("received.txt"), sent);
}

// A pipe that no program writes to, or whose writer stays silent, fails the load rather than
// hold up the frame: the panel says why, and the document stays.
TEST_F(CodeEditorPanel, LoadOfAPipeWithoutBytesFailsAndKeepsTheDocument)
{
    // Two different waits are covered: opening a named pipe for reading normally blocks until a
    // writer opens it, and reading from one whose writer sends nothing blocks until bytes come.
    // The panel reports both with the same words.
    for (bool writerOpen : {false, true}) {
        SCOPED_TRACE(writerOpen ? "a writer that stays silent" : "no writer");
        std::optional<PipeWriter> writer;
        if (writerOpen)
            writer.emplace("pipe");
        else
            ASSERT_EQ(mkfifo("pipe", 0600), 0);
        writeFile("doc.txt", "the document\n");
        load("doc.txt");

        {
            // The block ends the watchdog's life with the load, the one call here that could wait
            // for good.
            const Watchdog watchdog;
            load("pipe");
        }

        EXPECT_EQ(err.take(), "Failed to load file: pipe\n");
        EXPECT_EQ(screenLine("Failed to load"), "Failed to load pipe: no program is writing to it");
        EXPECT_EQ(content(), "the document\n");
        EXPECT_EQ(editorText(), "the document\n");
        writer.reset();
        // The pipe goes at the end of the round because the next round makes its own under the
        // same name.
        std::filesystem::remove("pipe");
    }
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
            // The "!" typed above is part of the document that fits, but a read-only one refuses
            // it. What must survive is therefore the edited text in one case and the original
            // bytes in the other.
            const std::string kept = c.readOnly ? c.bytes : c.shown;

            load(source);
            if (!c.readOnly)
                answer(kLoadQuestion, "Load anyway");

            EXPECT_EQ(err.take(), "Failed to load file: "s + source + "\n");
            EXPECT_EQ(content(), kept);
            EXPECT_EQ(editorText(), c.shown);
            EXPECT_EQ(showsReadOnlyNotice(), c.readOnly);
            save("after.txt");
            EXPECT_EQ(readFile("after.txt"), kept);
            EXPECT_EQ(err.take(), "");
            // Left in place, the file would make the next round's save ask whether to overwrite
            // it, and no answer is given here.
            std::filesystem::remove("after.txt");
        }
    }
}

#ifndef _WIN32
// What never ends fails past the bound of what tells no size, and says so in the outcome line.
TEST_F(CodeEditorPanel, EndlessSourceFailsAtItsBound)
{
    std::filesystem::create_symlink("/dev/zero", "zero-link");
    // The three sources rule out shortcuts: /dev/urandom gives bytes other than zero, so stopping
    // at a zero byte is not enough, and the link has a plain name, so going by the path is not
    // enough either.
    for (const char* source : {"/dev/zero", "/dev/urandom", "zero-link"}) {
        SCOPED_TRACE(source);
        load(source);
        EXPECT_EQ(screenLine("Failed to load"),
                  "Failed to load "s + source + ": it does not end within 64 MiB");
        EXPECT_EQ(err.take(), "Failed to load file: "s + source + "\n");
        EXPECT_EQ(content(), "");
    }
}
#endif

#ifdef __linux__
// A child process, put under a memory limit by `limit` (false: it could not be), loads a
// document, then /dev/zero, then saves what it holds; its exit code tells whether it came back
// with the document it had, and its standard error goes to "stderr.txt".
void expectEndlessSourceToFailInAChild(const std::function<bool()>& limit)
{
#if defined(__SANITIZE_ADDRESS__)
    // GTEST_SKIP returns from this function alone, not from the test that called it, so callers
    // should have nothing left to do after the call.
    GTEST_SKIP() << kAsanQuarantineSkip;
#endif
    // Assertions that failed in the child would not reach the parent's results, so each outcome
    // has its own exit code: 10 when standard error could not be redirected, 11 when the limit
    // could not be set, 12 when the document changed.
    const int code = exitCodeInAChild([&limit] {
        const int log = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (log < 0 || dup2(log, 2) < 0)
            return 10;
        // The limit comes after the log is open, so a failure to set it is not confused with one
        // to open the file, and before the editor exists, so that the loads run wholly under it.
        if (!limit())
            return 11;
        CodeEditor editor;
        writeFile("doc.txt", "the document\n");
        editor.loadFile("doc.txt");
        editor.loadFile("/dev/zero");
        editor.saveFile("kept.txt");
        return CodeEditorInspector::content(editor) == "the document\n" ? 0 : 12;
    });
    // Codes from 128 up stand for a signal: 137 minus 128 is 9. Stopping here keeps the missing
    // output files of a killed child from burying the cause.
    ASSERT_LT(code, 128) << "the child ended by signal " << code - 128
                         << " (9: killed, as by the kernel when memory ran out)";
    EXPECT_EQ(code, 0);
    EXPECT_EQ(readFile("stderr.txt"), "Failed to load file: /dev/zero\n");
    EXPECT_EQ(readFile("kept.txt"), "the document\n");
}

TEST(CodeEditorMemory, EndlessSourceFailsBeforeMemoryRunsOut)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space, so no address-space "
                    "limit can be set under it";
#endif
    TempDir dir;
    // RLIMIT_AS counts everything mapped, including what the test program had before the child
    // began. The limit is therefore that amount plus the spare memory, measured here in the
    // parent.
    const std::uintmax_t mapped = statusBytes("VmSize:");
    // A size of zero would make the limit the spare memory alone, and the child could then fail
    // for want of room that has nothing to do with the load.
    ASSERT_GT(mapped, 0u);
    expectEndlessSourceToFailInAChild(
        [mapped] { return limitThisProcess(RLIMIT_AS, mapped + kSpareMemory); });
}

TEST(CodeEditorMemory, EndlessSourceFailsWithinTheDataLimit)
{
    TempDir dir;
    // The data limit leaves out mappings such as program code, so the base is the data size and
    // not the whole mapped size used for the address-space limit.
    const std::uintmax_t data = statusBytes("VmData:");
    ASSERT_GT(data, 0u);
    expectEndlessSourceToFailInAChild(
        [data] { return limitThisProcess(RLIMIT_DATA, data + kSpareMemory); });
}

// As in a container limited to what it uses: the kernel kills a process of the cgroup that
// charges more than the limit, whatever the machine has free.
TEST(CodeEditorMemory, EndlessSourceFailsWithinTheMemoryCgroup)
{
    TempDir dir;
    const MemoryCgroup cgroup;
    if (!cgroup.made())
        GTEST_SKIP() << cgroup.whyNot();
    // The child joins the group first, and the limit is then set from the group's usage. If
    // joining fails, the second step is skipped and the child exits with 11. Unlike the two limits
    // above, this one does not make an allocation fail, so waiting for a failed allocation would
    // be too late.
    expectEndlessSourceToFailInAChild(
        [&cgroup] { return cgroup.add(getpid()) && cgroup.limitToUsagePlus(kSpareMemory); });
}

// A full disk, through the panel: the old file stays whole and so does the document.
TEST_F(CodeEditorPanel, SavingOntoAFullDiskKeepsTheOldFileAndTheDocument)
{
    ScratchMount disk = ScratchMount::tmpfs("disk", 64 << 10);
    if (!disk.mounted())
        GTEST_SKIP() << disk.whyNot();
    const std::string old = document(4000);
    writeFile("disk/doc.txt", old);
    // The edited text is 16001 bytes, four pages of 4096, while the old file takes one. The
    // expected failure depends on the fill leaving less room than the new text needs.
    disk.fill(2 * 4096);
    writeFile("edited.txt", document(16000));
    load("edited.txt");
    edit({key(ImGuiKey_End, true), chars("!")});
    const std::string edited = document(16000) + "!";
    ASSERT_EQ(content(), edited);
    const std::set<std::string> before = std::set<std::string>{"disk", "edited.txt"};

    save("disk/doc.txt");
    answer(kOverwriteQuestion, "Overwrite");

    EXPECT_EQ(err.take(), "Failed to save file: disk/doc.txt\n");
    // Comparing inside EXPECT_TRUE keeps thousands of bytes of text out of the failure message.
    EXPECT_TRUE(readFile("disk/doc.txt") == old) << "the old file changed";
    EXPECT_EQ(folderEntries(), before);
    EXPECT_EQ(content(), edited);
    EXPECT_EQ(screenLine("Failed to save"), "Failed to save disk/doc.txt: No space left on device");
    // A failed save leaves the overwrite question open, so it must be dismissed before the panel
    // can save elsewhere. The copy then proves that the document, not just its display, came
    // through whole.
    answer(kOverwriteQuestion, "Keep editing");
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

    // Both buttons are pressed twice, so a first failure that left something behind would show in
    // the second round. The loaded document's own path is not used as a fallback: the text stays,
    // but the save is refused.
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

    // The three paths fail for different reasons: the parent folder does not exist, the parent is
    // a plain file, and the target is itself a folder. The error comes at once in all three,
    // without an overwrite question even for the folder that exists.
    for (const char* path : {"missing/out.txt", "plain/out.txt", "folder"}) {
        SCOPED_TRACE(path);
        save(path);
        EXPECT_EQ(err.take(), "Failed to save file: "s + path + "\n");
        // The unchanged listing shows that the missing parent was not created and that no partly
        // written file was left beside the target.
        EXPECT_EQ(folderEntries(), entries);
    }
    EXPECT_EQ(readFile("plain"), "a file, not a folder");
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

        // On /dev/full every write fails for lack of space, which gives a full disk without
        // needing one. The path exists, so the overwrite question comes first.
        save("/dev/full");
        answer(kOverwriteQuestion, "Overwrite");
        EXPECT_EQ(err.take(), "Failed to save file: /dev/full\n");
        EXPECT_EQ(content(), bytes);
        EXPECT_TRUE(
            contains(gui.screenText(), "Failed to save /dev/full: No space left on device"));
        // The question stays until it is answered otherwise.
        answer(kOverwriteQuestion, "Keep editing");
        EXPECT_FALSE(asking(kOverwriteQuestion));

        save("copy.txt");
        EXPECT_EQ(readFile("copy.txt"), bytes);
        EXPECT_EQ(err.take(), "");
        // The next round saves to the same name and expects no overwrite question, so the copy
        // must be gone by then.
        std::filesystem::remove("copy.txt");
    }
}
#endif

} // namespace
