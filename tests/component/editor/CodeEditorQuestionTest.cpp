// Work is never dropped without asking: the unsaved-changes line, the questions before a close, a
// Load, an overwrite or a save over changes another program made on disk, the outcome line, and
// the keys that save and load.

#include "CodeEditorFixture.h"
#include "ImGuiVersion.h"
#include "Utf8Path.h"

#include <imgui_internal.h>

#include <cfloat>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

using namespace std::string_literals;
using namespace editor_test;

namespace {

// Reads the editor's own flag through the inspector, where showsUnsavedChanges below reads the
// words on screen. A test can so tell a wrong state from a line that is merely not drawn.
bool modified(const CodeEditor& editor)
{
    return CodeEditorInspector::modified(editor);
}

// Adds to the panel fixture a document with a known unsaved edit, a way to answer by button or by
// Escape, and readers of the drawn screen. Most tests here follow one order: editDocument,
// something that asks, answerOrEscape, then checks on the disk, the text and the console.
class CodeEditorQuestions : public CodeEditorPanel {
protected:
    // A document loaded from doc.txt and edited: "draft\n" on disk, "draft\n!" in the editor.
    void editDocument()
    {
        writeFile("doc.txt", "draft\n");
        load("doc.txt");
        // Ctrl+End first, so that the "!" lands after the line break and the text is the 7 bytes
        // "draft\n!" that the tests compare with. The text on disk keeps its 6 bytes until a save.
        edit({key(ImGuiKey_End, true), chars("!")});
        // A failed ASSERT returns from this helper alone, not from the test that called it, so the
        // checks after the call still run and may fail as well.
        ASSERT_TRUE(modified(editor));
    }

    // A click on the answer, or Escape where there is none.
    void answerOrEscape(const char* question, const char* button)
    {
        if (button)
            answer(question, button);
        else
            gui.press(ImGuiKey_Escape);
    }

    // Looks at what the user sees, in the screen text of the panel, and not at the editor's flag.
    bool showsUnsavedChanges()
    {
        return contains(gui.screenText(), kUnsavedChanges);
    }

    // How many times the window shows the line that starts with `start`.
    int reasonsShown(const std::string& start)
    {
        // The start only finds the line; what is counted is the whole line, with the system's own
        // error text in it. The outcome line and the reason inside a question must therefore agree
        // to the last character to count as two.
        const std::string screen = gui.screenText();
        const std::string line = lineStarting(screen, start);
        if (line.empty())
            return 0;
        // The early return above matters here: an empty string is found at every position, so a
        // line that is not shown would count as many.
        int shown = 0;
        for (std::size_t at = screen.find(line); at != std::string::npos;
             at = screen.find(line, at + 1))
            ++shown;
        return shown;
    }

    // Where the question draws the keyboard's mark: the bounds of the vertices of its colour.
    ImRect markDrawn(const char* question)
    {
        // The colour is the only thing that tells the mark from the rest of the window's vertices,
        // so it is taken from the current style and not written out. ImGuiVersion gives the style
        // entry for it.
        const ImU32 mark = ImGui::GetColorU32(ImGuiVersion::kNavCursorColour);
        // Starts inside out, so the first vertex added sets all four sides. If nothing has the
        // mark's colour it stays so, and Contains is then false for every button.
        ImRect drawn(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX);
        // The window is looked up by its title and used without a null check: the question must
        // have been drawn before this is called. The vertices are those of the last frame drawn.
        for (const ImDrawVert& vertex : ImGui::FindWindowByName(question)->DrawList->VtxBuffer)
            if (vertex.col == mark)
                drawn.Add(vertex.pos);
        return drawn;
    }
};

TEST_F(CodeEditorQuestions, UnsavedChangesShowFromAnEditToASave)
{
    writeFile("doc.txt", "text\n");
    load("doc.txt");
    EXPECT_FALSE(showsUnsavedChanges());
    // No cursor key comes first, so this also relies on the field taking typed text at its end:
    // the file read back below is "text\nx".
    edit({chars("x")});
    EXPECT_TRUE(showsUnsavedChanges());

    // A save that fails leaves them unsaved.
    setPath("missing/doc.txt");
    // The folder "missing" does not exist, so there is nowhere to write. The console is read once,
    // at the end of the test, which also shows that the save that works prints nothing.
    gui.click(kPanel, "Save");
    EXPECT_TRUE(showsUnsavedChanges());
    save("doc.txt");
    EXPECT_FALSE(showsUnsavedChanges());
    EXPECT_EQ(readFile("doc.txt"), "text\nx");
    EXPECT_EQ(err.take(), "Failed to save file: missing/doc.txt\n");
}

TEST_F(CodeEditorQuestions, CloseWithoutChangesIsAtOnce)
{
    writeFile("doc.txt", "text\n");
    load("doc.txt");
    editor.requestClose();
    // Ready straight after the request, with no frame and no answer between the two.
    EXPECT_TRUE(editor.readyToClose());
    EXPECT_FALSE(asking(kCloseQuestion));
}

TEST_F(CodeEditorQuestions, CloseWithChangesAsks)
{
    struct Case {
        const char* name;
        const char* answer; // null: Escape
        // Only two of the four answers let the window go, and only Save changes the file. The text
        // in the editor is the same after each of them, also after Close without saving: closing
        // sets the editor ready, it does not clear the document.
        bool closes;
        std::string onDisk;
    };
    const std::vector<Case> cases = {
        {"Escape", nullptr, false, "draft\n"},
        {"Keep editing", "Keep editing", false, "draft\n"},
        {"Close without saving", "Close without saving", true, "draft\n"},
        {"Save", "Save", true, "draft\n!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh editor, as the answers that close leave the last one ready to
        // close and its file perhaps saved.
        restart();
        editDocument();

        editor.requestClose();
        EXPECT_FALSE(editor.readyToClose());
        ASSERT_TRUE(asking(kCloseQuestion));
        answerOrEscape(kCloseQuestion, c.answer);

        EXPECT_EQ(editor.readyToClose(), c.closes);
        EXPECT_FALSE(asking(kCloseQuestion));
        EXPECT_EQ(readFile("doc.txt"), c.onDisk);
        EXPECT_EQ(content(), "draft\n!");
        EXPECT_EQ(err.take(), "");
    }
}

TEST_F(CodeEditorQuestions, CloseAfterAFailedSaveStaysOpen)
{
    editDocument();
    // File Path still names the document's own file, so no question about another file comes
    // between: the save goes ahead and fails because a folder cannot be replaced by a file.
    std::filesystem::remove("doc.txt");
    std::filesystem::create_directory("doc.txt"); // what was the document is a folder now

    editor.requestClose();
    answer(kCloseQuestion, "Save");
    EXPECT_EQ(err.take(), "Failed to save file: doc.txt\n");
    EXPECT_FALSE(editor.readyToClose());
    // The failed save keeps the question up, with its reason, and does not count as an answer: the
    // edit is still unsaved and the window still open.
    EXPECT_TRUE(asking(kCloseQuestion));
    EXPECT_TRUE(modified(editor));
    EXPECT_EQ(reasonsShown("Failed to save doc.txt: "), 2)
        << "the outcome line, and in the question";

    // Saved elsewhere from the same question, the window may go.
    answer(kCloseQuestion, "Keep editing");
    setPath("elsewhere.txt");
    editor.requestClose();
    answer(kCloseQuestion, "Save");
    EXPECT_TRUE(editor.readyToClose());
    EXPECT_EQ(readFile("elsewhere.txt"), "draft\n!");
    EXPECT_EQ(err.take(), "");
}

TEST_F(CodeEditorQuestions, ASaveAQuestionStartedShowsWhyItFailedInsideIt)
{
    std::filesystem::create_directory("adir");
    struct Case {
        const char* path;
        // Only the start of the line, since the system's text after "Failed to save adir: "
        // differs between platforms. reasonsShown fills in the rest from the screen.
        std::string reason;
        std::string console;
    };
    const std::vector<Case> cases = {
        {"", "No file path specified", "Error: No file path specified!\n"},
        {"adir", "Failed to save adir: ", "Failed to save file: adir\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        restart();
        editDocument();
        setPath(c.path);
        editor.requestClose();
        answer(kCloseQuestion, "Save");
        EXPECT_TRUE(asking(kCloseQuestion));
        // Two while the question is open, the outcome line and the copy in the question; one after
        // Escape has closed it.
        EXPECT_EQ(reasonsShown(c.reason), 2);
        EXPECT_EQ(err.take(), c.console);
        // Gone with the question; the outcome line stays.
        gui.press(ImGuiKey_Escape);
        EXPECT_EQ(reasonsShown(c.reason), 1);
        EXPECT_FALSE(editor.readyToClose());
    }
}

// Runs every question with every set of keys, each time in a new editor. The expected answer is
// worked out from the mark's starting place and the moves, and then decides what the files, the
// text and the close should be.
TEST_F(CodeEditorQuestions, TheKeyboardAnswersEveryQuestion)
{
    // Each question, how it is asked, its answers and the one marked when it opens.
    struct Question {
        const char* name;
        std::function<void()> ask;
        std::vector<std::string> answers;
        // An index into answers. Load and overwrite open with Keep editing marked, so an Enter
        // pressed without looking loses nothing; the close question opens on Save.
        int marked;
    };
    const std::vector<Question> questions = {
        {kCloseQuestion,
         [this] { editor.requestClose(); },
         {"Save", "Close without saving", "Keep editing"},
         0},
        {kLoadQuestion, [this] { load("other.txt"); }, {"Load anyway", "Keep editing"}, 1},
        {kOverwriteQuestion,
         [this] {
             setPath("other.txt");
             // Ctrl+S with the path of a file that exists and is not the document's own, which is
             // what brings up the overwrite question.
             gui.pressLetter('S', true);
         },
         {"Overwrite", "Keep editing"},
         1},
    };
    // Keys that move the mark, how far, and the key that presses the marked answer.
    struct Keys {
        std::vector<ImGuiKey> moves;
        // The net distance, forward counted as plus: Up, Right, Up is -1 + 1 - 1 = -1. It must be
        // kept in step with moves by hand.
        int steps;
        ImGuiKey press;
    };
    const std::vector<Keys> keys = {
        {{}, 0, ImGuiKey_Enter},
        {{ImGuiKey_Tab}, 1, ImGuiKey_Enter},
        {{ImGuiKey_Tab, ImGuiKey_Tab}, 2, ImGuiKey_Space},
        {{ImGuiKey_RightArrow}, 1, ImGuiVersion::kKeypadEnter},
        {{ImGuiKey_DownArrow, ImGuiKey_DownArrow, ImGuiKey_DownArrow}, 3, ImGuiKey_Space},
        {{ImGuiKey_LeftArrow}, -1, ImGuiKey_Enter},
        {{ImGuiKey_UpArrow, ImGuiKey_RightArrow, ImGuiKey_UpArrow}, -1, ImGuiKey_Space},
        {{ImGuiKey_Tab}, 1, ImGuiKey_Escape}, // Escape keeps editing wherever the mark is
    };
    for (const Question& q : questions) {
        for (const Keys& k : keys) {
            const int count = static_cast<int>(q.answers.size());
            // The mark goes round at both ends. The count is added because % keeps the sign in
            // C++: on the close question, 0 and -1 steps give -1 % 3 = -1, then (-1 + 3) % 3 = 2,
            // Keep editing. On the load question, 1 and 3 steps give 4 % 2 = 0, Load anyway.
            const std::string expected = k.press == ImGuiKey_Escape
                                             ? "Keep editing"
                                             : q.answers[static_cast<std::size_t>(
                                                   ((q.marked + k.steps) % count + count) % count)];
            SCOPED_TRACE(std::string(q.name) + ", " + std::to_string(k.steps) +
                         " steps: " + expected);
            restart();
            editDocument();
            writeFile("other.txt", "other\n");
            q.ask();
            ASSERT_TRUE(asking(q.name));
            gui.frame();
            for (ImGuiKey move : k.moves)
                gui.press(move);
            // The marked answer is framed, and no other.
            if (k.press != ImGuiKey_Escape) {
                // The frame must enclose the expected button and no other. Were no mark drawn, the
                // check would fail at the expected button.
                const ImRect mark = markDrawn(q.name);
                for (const std::string& a : q.answers) {
                    gui.forget(q.name, a.c_str());
                    const ItemBox button = gui.locate(q.name, a.c_str());
                    EXPECT_EQ(mark.Contains(ImRect(button.min, button.max)), a == expected) << a;
                }
            }
            gui.press(k.press);
            EXPECT_FALSE(asking(q.name));

            // Only the close question has three answers, so the checks below use that count to
            // tell it from the other two. A third answer added to either of those would need these
            // checks changed.
            const bool saved = expected == "Save" || expected == "Overwrite";
            // Save closes because the close question asked for it; Overwrite here comes from a
            // plain Ctrl+S and leaves the editor open. Without a save, only Close without saving
            // closes.
            EXPECT_EQ(editor.readyToClose(),
                      saved ? q.answers.size() == 3 : expected == "Close without saving");
            EXPECT_EQ(readFile("doc.txt"), q.answers.size() == 3 && saved ? "draft\n!" : "draft\n");
            EXPECT_EQ(readFile("other.txt"), expected == "Overwrite" ? "draft\n!" : "other\n");
            EXPECT_EQ(content(), expected == "Load anyway" ? "other\n" : "draft\n!");
            EXPECT_EQ(err.take(), "");
        }
    }
}

TEST_F(CodeEditorQuestions, CloseThenSaveOverAnotherFileAsksThatToo)
{
    editDocument();
    writeFile("other.txt", "other\n");
    setPath("other.txt");

    editor.requestClose();
    answer(kCloseQuestion, "Save");
    // The close request has to outlive the second question: once Overwrite has saved the text, the
    // editor is ready without being asked again.
    answer(kOverwriteQuestion, "Overwrite");
    EXPECT_TRUE(editor.readyToClose());
    EXPECT_EQ(readFile("other.txt"), "draft\n!");
    // The save went where File Path points, so the file the document was loaded from keeps its old
    // text.
    EXPECT_EQ(readFile("doc.txt"), "draft\n");
    EXPECT_EQ(err.take(), "");
}

TEST_F(CodeEditorQuestions, LoadOverUnsavedChangesAsks)
{
    struct Case {
        const char* name;
        const char* answer; // null: Escape
        std::string content;
    };
    const std::vector<Case> cases = {
        {"Escape", nullptr, "draft\n!"},
        {"Keep editing", "Keep editing", "draft\n!"},
        {"Load anyway", "Load anyway", "other\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        editDocument();
        writeFile("other.txt", "other\n");
        load("other.txt");
        ASSERT_TRUE(asking(kLoadQuestion));
        answerOrEscape(kLoadQuestion, c.answer);

        EXPECT_FALSE(asking(kLoadQuestion));
        EXPECT_EQ(content(), c.content);
        EXPECT_EQ(editorText(), c.content);
        // Unsaved exactly when the load was turned down; a document just loaded has nothing to
        // save.
        EXPECT_EQ(modified(editor), c.content == "draft\n!");
        EXPECT_EQ(readFile("doc.txt"), "draft\n");
        EXPECT_EQ(readFile("other.txt"), "other\n");

        // The name typed only to load is gone from File Path: the next Ctrl+S saves the
        // document to its own file, and asks nothing.
        gui.pressLetter('S', true);
        EXPECT_FALSE(asking(kOverwriteQuestion));
        EXPECT_FALSE(modified(editor));
        // After a refused load, Ctrl+S writes the edit to doc.txt. After Load anyway, it writes
        // other.txt back over itself, and doc.txt keeps "draft\n", as the edit was given up.
        EXPECT_EQ(readFile("doc.txt"), c.content == "draft\n!" ? "draft\n!" : "draft\n");
        EXPECT_EQ(readFile("other.txt"), "other\n");
        EXPECT_EQ(err.take(), "");
        // File Path shows the path the editor holds: typed onto, it goes on from there.
        gui.click(kPanel, kPathField);
        // End puts the cursor behind the last character wherever the click left it, so the "~" is
        // added to the whole path.
        gui.press(ImGuiKey_End);
        gui.type("~");
        EXPECT_EQ(CodeEditorInspector::filePath(editor),
                  c.content == "draft\n!" ? "doc.txt~" : "other.txt~");
    }
}

TEST_F(CodeEditorQuestions, SaveOverAnotherFileAsks)
{
    struct Case {
        const char* name;
        const char* answer; // null: Escape
        std::string onDisk;
    };
    const std::vector<Case> cases = {
        {"Escape", nullptr, "precious\n"},
        {"Keep editing", "Keep editing", "precious\n"},
        {"Overwrite", "Overwrite", "typed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        writeFile("precious.c", "precious\n");
        // Ctrl+A first, so that the typed word replaces whatever the field holds and the document
        // is exactly "typed".
        edit({key(ImGuiKey_A, true), chars("typed")});
        save("precious.c");
        ASSERT_TRUE(asking(kOverwriteQuestion));
        answerOrEscape(kOverwriteQuestion, c.answer);

        EXPECT_FALSE(asking(kOverwriteQuestion));
        EXPECT_EQ(readFile("precious.c"), c.onDisk);
        EXPECT_EQ(modified(editor), c.onDisk != "typed");
        EXPECT_EQ(err.take(), "");
    }
}

TEST_F(CodeEditorQuestions, SaveToTheDocumentsOwnFileDoesNotAsk)
{
    writeFile("doc.txt", "text\n");
    // The text gains one "!" a round. The first two rounds reload doc.txt and leave "text\n!" and
    // "text\n!!" there; the last two go on from that in saved.txt, new in round three and
    // overwritten in round four, with "text\n!!!!" at the end. "./doc.txt" shows that another
    // spelling of the path is still the same file.
    for (const char* path : {"doc.txt", "./doc.txt", "saved.txt", "saved.txt"}) {
        SCOPED_TRACE(path);
        // Loaded from doc.txt, then saved to saved.txt: each is the document's own in its turn.
        if (std::string(path) != "saved.txt") {
            setPath("doc.txt");
            // Asks nothing, since the round before has just saved the document.
            gui.click(kPanel, "Load");
        }
        edit({key(ImGuiKey_End, true), chars("!")});
        save(path);
        EXPECT_FALSE(asking(kOverwriteQuestion));
        EXPECT_EQ(readFile(path), content());
    }
    EXPECT_EQ(readFile("saved.txt"), "text\n!!!!");
    EXPECT_EQ(err.take(), "");
}

// What other programs do to a loaded document's file: "draft\n" becomes `onDisk`. The same size
// and time, or a newer time alone, are set on purpose: a rewrite within one tick of the file
// system's clock could leave the time as it was.
struct DiskChange {
    const char* name;
    // Run after the document was loaded. It uses paths relative to the current folder, so it acts
    // on the files of the test that is running.
    std::function<void()> apply;
    std::string onDisk;
};

void setModifiedTime(const char* path, std::filesystem::file_time_type time)
{
    std::filesystem::last_write_time(fileSystemPath(path), time);
}

std::filesystem::file_time_type modifiedTime(const char* path)
{
    return std::filesystem::last_write_time(fileSystemPath(path));
}

// Built at the first call and shared by the tests that use it. The functions in it capture
// nothing, so they may outlive any one test's fixture.
const std::vector<DiskChange>& diskChanges()
{
    static const std::vector<DiskChange> changes = {
        {"new bytes", [] { writeFile("doc.txt", "regenerated by a tool\n"); },
         "regenerated by a tool\n"},
        {"same size, newer time",
         [] {
             // Read before the write below, which sets a new time of its own.
             const auto before = modifiedTime("doc.txt");
             writeFile("doc.txt", "DRAFT\n");
             // "DRAFT\n" has the 6 bytes of "draft\n", so the size tells nothing. The time is set
             // two seconds past the loaded one, so that it differs for certain.
             setModifiedTime("doc.txt", before + std::chrono::seconds(2));
         },
         "DRAFT\n"},
        {"replaced by rename, same size and time",
         [] {
             writeFile("doc.txt.new", "DRAFT\n");
             // The new file takes the old one's time before the rename puts it in place. Path,
             // size and time then all match what was loaded, and a check of those alone would miss
             // the change.
             setModifiedTime("doc.txt.new", modifiedTime("doc.txt"));
             std::filesystem::rename("doc.txt.new", "doc.txt");
         },
         "DRAFT\n"},
    };
    return changes;
}

TEST_F(CodeEditorQuestions, SaveOverChangesOnDiskAsks)
{
    struct Answer {
        const char* name; // null: Escape
        bool overwrites;
    };
    const std::vector<Answer> answers = {
        {nullptr, false}, {"Keep editing", false}, {"Overwrite", true}};
    // Three changes with three answers each, nine runs in all.
    for (const DiskChange& change : diskChanges()) {
        for (const Answer& a : answers) {
            SCOPED_TRACE(std::string(change.name) + ", " + (a.name ? a.name : "Escape"));
            restart();
            editDocument();
            change.apply();
            save("doc.txt");
            ASSERT_TRUE(asking(kChangedQuestion));
            answerOrEscape(kChangedQuestion, a.name);

            EXPECT_FALSE(asking(kChangedQuestion));
            EXPECT_EQ(readFile("doc.txt"), a.overwrites ? "draft\n!" : change.onDisk);
            EXPECT_EQ(modified(editor), !a.overwrites);
            EXPECT_EQ(content(), "draft\n!");
            if (a.overwrites) {
                EXPECT_EQ(screenLine("Saved"), "Saved doc.txt (7 bytes) over changes made on disk");
            }
            // Once overwritten the file is the document's again; kept, it is still another's.
            save("doc.txt");
            // Overwriting must make the editor take the file as it now is for its own, or this
            // second save would ask about the editor's own write. Keeping must not do so, or the
            // second save would silently replace the other program's text.
            EXPECT_EQ(asking(kChangedQuestion), !a.overwrites);
            // Closes the question where one is open. After an overwrite there is none, and the key
            // has nothing to answer.
            gui.press(ImGuiKey_Escape);
            EXPECT_EQ(err.take(), "");
        }
    }
}

TEST_F(CodeEditorQuestions, SaveOverChangesOnDiskAsksWithoutEditsToo)
{
    // Saving would put the older text back over the newer file.
    for (const DiskChange& change : diskChanges()) {
        SCOPED_TRACE(change.name);
        restart();
        writeFile("doc.txt", "draft\n");
        load("doc.txt");
        change.apply();
        // The document has no edits here, yet Ctrl+S still saves, so whether to ask has to depend
        // on the file and not on unsaved changes.
        gui.pressLetter('S', true);
        ASSERT_TRUE(asking(kChangedQuestion));
        gui.press(ImGuiKey_Escape);
        EXPECT_EQ(readFile("doc.txt"), change.onDisk);
        EXPECT_EQ(err.take(), "");
    }
}

TEST_F(CodeEditorQuestions, SaveWithoutChangesOnDiskDoesNotAsk)
{
    struct Case {
        const char* name;
        // Run between the edit and the save. Reading the file must not count as a change, and a
        // file that is gone has nothing left to overwrite, so the outcome line tells of it instead
        // of a question.
        std::function<void()> apply;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"unchanged", [] {}, "Saved doc.txt (7 bytes)"},
        {"read by another program", [] { readFile("doc.txt"); }, "Saved doc.txt (7 bytes)"},
        {"removed", [] { std::filesystem::remove("doc.txt"); },
         "Saved doc.txt (7 bytes) as a new file: the old one had gone from disk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        editDocument();
        c.apply();
        save("doc.txt");
        EXPECT_FALSE(asking(kChangedQuestion));
        EXPECT_EQ(readFile("doc.txt"), "draft\n!");
        EXPECT_EQ(screenLine("Saved"), c.line);
        EXPECT_EQ(err.take(), "");
    }

    // Loaded again after the change, the file is the document's once more.
    writeFile("doc.txt", "regenerated\n");
    // The last case saved the document, so this load has no unsaved work to ask about.
    load("doc.txt");
    edit({key(ImGuiKey_End, true), chars("!")});
    save("doc.txt");
    EXPECT_FALSE(asking(kChangedQuestion));
    EXPECT_EQ(readFile("doc.txt"), "regenerated\n!");
}

TEST_F(CodeEditorQuestions, CloseThenSaveOverChangesOnDiskAsksThatToo)
{
    editDocument();
    writeFile("doc.txt", "regenerated by a tool\n");

    editor.requestClose();
    answer(kCloseQuestion, "Save");
    answer(kChangedQuestion, "Keep editing");
    // Keep editing in the second question gives up the close as well, not only the save. The close
    // has to be requested afresh below.
    EXPECT_FALSE(editor.readyToClose());
    EXPECT_EQ(readFile("doc.txt"), "regenerated by a tool\n");

    editor.requestClose();
    answer(kCloseQuestion, "Save");
    answer(kChangedQuestion, "Overwrite");
    EXPECT_TRUE(editor.readyToClose());
    EXPECT_EQ(readFile("doc.txt"), "draft\n!");
    EXPECT_EQ(err.take(), "");
}

TEST_F(CodeEditorQuestions, OutcomeLineSaysWhatHappened)
{
    // A load or a save reports in the system's own words, which on Windows are its own error
    // texts.
#ifdef _WIN32
    const std::string missingFile =
        std::error_code(2 /* ERROR_FILE_NOT_FOUND */, std::system_category()).message();
    // Windows has separate errors for a missing file and a missing folder on the way to it;
    // elsewhere one error serves for both, so the texts are the same there.
    const std::string missingFolder =
        std::error_code(3 /* ERROR_PATH_NOT_FOUND */, std::system_category()).message();
#else
    const std::string missingFile =
        std::make_error_code(std::errc::no_such_file_or_directory).message();
    const std::string missingFolder = missingFile;
#endif
    writeFile("doc.txt", "hello");
    std::filesystem::create_directory("folder");
    struct Case {
        const char* button;
        const char* path;
        std::string line;
        std::string console;
    };
    // The cases share one editor and run in order: the 5 bytes saved to new.txt are the "hello"
    // loaded in the first case.
    const std::vector<Case> cases = {
        {"Load", "doc.txt", "Loaded doc.txt (5 bytes)", ""},
        {"Save", "new.txt", "Saved new.txt (5 bytes)", ""},
        {"Load", "missing.txt", "Failed to load missing.txt: " + missingFile,
         "Failed to load file: missing.txt\n"},
        {"Save", "missing/new.txt", "Failed to save missing/new.txt: " + missingFolder,
         "Failed to save file: missing/new.txt\n"},
        {"Save", "", "No file path specified", "Error: No file path specified!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        setPath(c.path);
        gui.click(kPanel, c.button);
        // The first 8 characters find the line and the whole line is then compared. "Failed t"
        // fits a failed load and a failed save alike, so an outcome left over from the case before
        // would show up as a mismatch.
        EXPECT_EQ(screenLine(c.line.substr(0, 8)), c.line);
        EXPECT_EQ(err.take(), c.console);
    }
}

TEST_F(CodeEditorQuestions, CtrlSSavesAsTheSaveButton)
{
    writeFile("doc.txt", "text\n");
    load("doc.txt");
    edit({key(ImGuiKey_End, true), chars("!")});
    gui.pressLetter('S', true); // while the text field is active
    EXPECT_EQ(readFile("doc.txt"), "text\n!");
    EXPECT_FALSE(modified(editor));

    // Over another file it asks, as the button does.
    writeFile("other.txt", "other\n");
    setPath("other.txt");
    gui.pressLetter('S', true);
    answer(kOverwriteQuestion, "Keep editing");
    EXPECT_EQ(readFile("other.txt"), "other\n");

    setPath("");
    gui.pressLetter('S', true);
    // Taking the console's text also empties it, so the check after the plain S sees only what
    // that key caused.
    EXPECT_EQ(err.take(), "Error: No file path specified!\n");
    // S without Ctrl is only a letter.
    gui.pressLetter('S');
    EXPECT_EQ(err.take(), "");
}

TEST_F(CodeEditorQuestions, EnterInThePathFieldLoadsAsTheLoadButton)
{
    writeFile("doc.txt", "text\n");
    setPath("doc.txt");
    // Relies on setPath leaving the path field active, as Enter goes to the field that has the
    // keyboard.
    gui.press(ImGuiKey_Enter);
    EXPECT_EQ(content(), "text\n");
    EXPECT_EQ(editorText(), "text\n");

    // An unsaved edit, so that the next Enter has to go through the load question just as the
    // button would.
    edit({chars("x")});
    writeFile("other.txt", "other\n");
    setPath("other.txt");
    gui.press(ImGuiKey_Enter);
    answer(kLoadQuestion, "Load anyway");
    EXPECT_EQ(content(), "other\n");

    // Enter in the text field is a line break, not a Load.
    edit({key(ImGuiKey_End, true), key(ImGuiKey_Enter)});
    EXPECT_EQ(content(), "other\n\n");
    EXPECT_FALSE(asking(kLoadQuestion));
    EXPECT_EQ(err.take(), "");
}

TEST_F(CodeEditorQuestions, EscapeNeverTakesBackWhatWasTyped)
{
    writeFile("doc.txt", "text\n");
    load("doc.txt");
    edit({key(ImGuiKey_End, true), chars("typed")});
    // Left to itself, ImGui's text field answers Escape by going back to the text it had when it
    // became active, which would drop "typed" here.
    gui.press(ImGuiKey_Escape);
    EXPECT_EQ(content(), "text\ntyped");
    EXPECT_EQ(editorText(), "text\ntyped");
    // Held long enough to repeat.
    edit({chars("!")});
    gui.hold(ImGuiKey_Escape, 40);
    EXPECT_EQ(content(), "text\ntyped!");

    // Escape that answers a question asked while typing goes to the question alone.
    writeFile("other.txt", "other\n");
    setPath("other.txt");
    // Typed after the path is set, so the text field is the active one when Ctrl+S brings up the
    // question.
    edit({chars(" more")});
    gui.pressLetter('S', true);
    ASSERT_TRUE(asking(kOverwriteQuestion));
    gui.press(ImGuiKey_Escape);
    EXPECT_FALSE(asking(kOverwriteQuestion));
    // Typing goes on right behind " more", so neither the text nor the cursor was moved by the
    // Escape that closed the question.
    edit({chars(" and more")});
    editor.requestClose();
    ASSERT_TRUE(asking(kCloseQuestion));
    gui.press(ImGuiKey_Escape);
    EXPECT_FALSE(asking(kCloseQuestion));

    EXPECT_EQ(content(), "text\ntyped! more and more");
    EXPECT_EQ(readFile("other.txt"), "other\n");
    EXPECT_EQ(err.take(), "");
}

TEST_F(CodeEditorQuestions, AQuestionShowsWhileThePanelIsCollapsed)
{
    editDocument();
    ImGui::SetWindowCollapsed(kPanel, true);
    // One frame with the panel already collapsed, before anything is asked. A question drawn only
    // along with the panel's contents would not appear, and the answer below would find no button.
    gui.frame();
    editor.requestClose();
    answer(kCloseQuestion, "Save");
    EXPECT_TRUE(editor.readyToClose());
    EXPECT_EQ(readFile("doc.txt"), "draft\n!");
    EXPECT_EQ(err.take(), "");
}

} // namespace
