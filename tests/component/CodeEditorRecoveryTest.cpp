// Unsaved work outlives the editor: the recovery copy kept a while after an edit and removed once
// nothing is unsaved, the copies left by editors that have gone offered at the next start and
// restored, discarded or kept for later, an unwritable state folder, and the signals that end
// the editor as a request to stop.

#include "CodeEditorFixture.h"
#include "FileStamp.h"
#include "RecoveryCopy.h"
#include "RecoverySlot.h"
#include "StopRequest.h"
#include "Utf8Path.h"

#ifndef _WIN32
#include "ChildProcess.h"

#include <csignal>
#endif

#include <ctime>
#include <filesystem>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

using namespace editor_test;

namespace {

namespace fs = std::filesystem;

// Drives one editor through the fixture's keys, clicks and frames, then reads the recovery folder
// back from disk, so that copies are judged as files. Reads go through recoveryFiles(), which has
// the editor finish its recovery work before it looks. wait() only moves frame time on, which
// makes a write fall due, and startAgain() puts a new editor in the old one's place and has it
// offer what was left. Tests that run a table of cases on this fixture begin each case with
// restart() and forgetAllCopies(), so that no copy passes from one case to the next.
constexpr char kCopyEnding[] = ".copy";

// Resolves against the current folder and folds "." and ".." by text alone, so it also serves for
// files that do not exist, such as the a.txt that only a copy names.
std::string absolute(const std::string& path)
{
    return utf8Text(fs::absolute(fileSystemPath(path)).lexically_normal());
}

bool endsWith(const std::string& text, const std::string& end)
{
    // The size check comes first: for a text shorter than `end` the subtraction would wrap round
    // and compare() would throw. "0000000000000bad.lock" is compared from position 16, and ".lock"
    // is not ".copy".
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The editor can be replaced in the middle of a test while the folder on disk stays, which is how
// one test plays both the editor that left a copy and the one that finds it.
class CodeEditorRecovery : public CodeEditorPanel {
protected:
    static std::string recoveryFolder()
    {
        std::string folder;
        // The path comes back through the argument, and a result that tests true means failure.
        // EXPECT and not ASSERT, since ASSERT returns without a value and cannot stand in a
        // function that returns one.
        EXPECT_FALSE(RecoverySlot::folder(folder));
        return folder;
    }
    static std::string inRecoveryFolder(const std::string& name)
    {
        return utf8Text(fileSystemPath(recoveryFolder()) / fileSystemPath(name));
    }

    // The names in the recovery folder, once the editor has done what it was asked.
    std::set<std::string> recoveryFiles()
    {
        // Must come before the folder is read, or a write or removal still under way would make
        // the result depend on timing.
        CodeEditorInspector::finishRecoveryWork(editor);
        const std::string folder = recoveryFolder();
        // The folder may not exist, as after forgetAllCopies(); that counts as no files, so tests
        // can compare with an empty set either way.
        return fileExists(folder) ? folderEntries(folder) : std::set<std::string>();
    }

    // The names of the copies' files among them.
    std::vector<std::string> copyNames()
    {
        // Locks are filtered out here. The names come in ascending order, because they are taken
        // from a set.
        std::vector<std::string> names;
        for (const std::string& name : recoveryFiles())
            if (endsWith(name, kCopyEnding))
                names.push_back(name);
        return names;
    }

    static RecoveryCopy readCopy(const std::string& name)
    {
        RecoveryCopy copy;
        // A file that does not decode fails the test under its name, but the function still
        // returns, so the caller's own comparisons run as well.
        EXPECT_TRUE(RecoveryCopy::decode(readFile(inRecoveryFolder(name)), copy)) << name;
        return copy;
    }

    // In order of file name, not of time; tests that look at kept[0] first make sure there is
    // exactly one.
    std::vector<RecoveryCopy> copies()
    {
        std::vector<RecoveryCopy> found;
        for (const std::string& name : copyNames())
            found.push_back(readCopy(name));
        return found;
    }

    // A copy's file as an editor that has gone left it; `id` is 16 hexadecimal digits.
    static void leaveCopy(const std::string& id, const RecoveryCopy& copy)
    {
        // Writes the copy alone, with no lock file beside it.
        leaveFile(id + kCopyEnding, copy.encode());
    }
    static void leaveFile(const std::string& name, const std::string& bytes)
    {
        makeRecoveryFolder();
        writeFile(inRecoveryFolder(name), bytes);
    }
    // The folder as the editor makes it: for this user alone.
    static void makeRecoveryFolder()
    {
        const fs::path folder = fileSystemPath(recoveryFolder());
        fs::create_directories(folder);
        // Replaces the whole mode, 0700 on POSIX, so whatever the umask left to group and others
        // is taken away. Needed too when the folder already existed, as create_directories then
        // changes nothing.
        fs::permissions(folder, fs::perms::owner_all);
    }
    static RecoveryCopy copyOf(const std::string& name, std::string bytes, std::int64_t time)
    {
        RecoveryCopy copy;
        copy.bytes = std::move(bytes);
        copy.path = name.empty() ? name : absolute(name);
        copy.time = time;
        return copy;
    }

    void forgetAllCopies()
    {
        // Finished first, so that a write still under way cannot bring the folder back after it is
        // removed. Removing a folder that is not there is no error.
        CodeEditorInspector::finishRecoveryWork(editor);
        fs::remove_all(fileSystemPath(recoveryFolder()));
    }

    // Time goes by without input, in frames of a second.
    void wait(int seconds)
    {
        // No real time passes: each frame is told that a second has gone by. wait(2) is long
        // enough for a copy, which falls due at most two seconds after an edit.
        for (int i = 0; i < seconds; ++i)
            gui.frame(1.0f);
    }

    // The keeper's work done, and a frame that shows how it went.
    void settle()
    {
        CodeEditorInspector::finishRecoveryWork(editor);
        gui.frame();
    }

    // The editor ends as a killed one does, its copy as it last wrote it, and another starts.
    void startAgain()
    {
        CodeEditorInspector::finishRecoveryWork(editor);
        // An active text field would hand its text to the next editor.
        gui.click(kPanel, kPathField);
        editor = CodeEditor();
        // Only after the assignment: while the old editor is still there, its copy counts as in
        // use and would not be offered.
        editor.offerRecoveryCopies();
    }

    // doc.txt loaded and edited to "draft\n!", its copy on disk.
    void editDocument()
    {
        writeFile("doc.txt", "draft\n");
        load("doc.txt");
        // This End goes to the end of the text, not of the line: "!" lands after the line feed,
        // which gives "draft\n!", 7 bytes.
        edit({key(ImGuiKey_End, true), chars("!")});
        wait(2);
        // ASSERT leaves only this helper; the test that called it goes on.
        ASSERT_EQ(copies().size(), 1u);
    }

    std::string offered()
    {
        return screenLine("Unsaved changes to ");
    }
};

TEST_F(CodeEditorRecovery, ACopyIsKeptAWhileAfterAnEdit)
{
    writeFile("doc.txt", "draft\n");
    load("doc.txt");
    // Taken before the edit, to check that the copy carries the stamp of the file as it was
    // loaded.
    const FileStamp loaded = FileStamp::of("doc.txt");
    wait(2);
    EXPECT_EQ(recoveryFiles(), std::set<std::string>()) << "nothing is unsaved";

    edit({key(ImGuiKey_End, true), chars("!")});
    // recoveryFiles() finishes pending work first, so an empty folder means that no write was
    // started, not that one was still running.
    EXPECT_EQ(recoveryFiles(), std::set<std::string>()) << "not at every key";
    wait(2);
    std::vector<RecoveryCopy> kept = copies();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].bytes, "draft\n!");
    EXPECT_EQ(kept[0].path, absolute("doc.txt"));
    EXPECT_TRUE(kept[0].stamp == loaded);
    // The copy's time is from the real clock, unlike the simulated frames, hence a margin of ten
    // seconds for a slow run.
    EXPECT_NEAR(static_cast<double>(kept[0].time), static_cast<double>(std::time(nullptr)), 10);
    EXPECT_EQ(recoveryFiles().size(), 2u) << "the copy and its lock";

    // Later edits replace it; the file beside it stays as it was.
    edit({key(ImGuiKey_End, true), chars("?")});
    wait(2);
    kept = copies();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].bytes, "draft\n!?");
    EXPECT_EQ(readFile("doc.txt"), "draft\n");
    // Without an argument this lists the test's own folder: the copy and its lock must not appear
    // beside the document.
    EXPECT_EQ(folderEntries(), std::set<std::string>({"doc.txt"}));
    EXPECT_EQ(err.take(), "");
}

TEST_F(CodeEditorRecovery, TheCopyGoesOnlyWithTheChanges)
{
    // `act` is done to a document with unsaved changes and a copy on disk; `kept` says whether
    // that copy must outlive it, and `console` is all that may be printed.
    struct Case {
        const char* name;
        std::function<void()> act;
        bool kept;
        std::string console;
    };
    const std::vector<Case> cases = {
        {"saved", [this] { gui.pressLetter('S', true); }, false, ""},
        {"a save that failed",
         [this] {
             // The folder "missing" does not exist, so the save fails, the changes are still
             // unsaved and the copy has to stay.
             setPath("missing/doc.txt");
             gui.click(kPanel, "Save");
         },
         true, "Failed to save file: missing/doc.txt\n"},
        {"Load anyway",
         [this] {
             writeFile("other.txt", "other\n");
             load("other.txt");
             answer(kLoadQuestion, "Load anyway");
         },
         false, ""},
        {"Load anyway of a file that fails to load",
         [this] {
             // Agreeing to drop the changes is not enough: the load fails, the edited text stays
             // in the editor, and so must its copy.
             load("missing.txt");
             answer(kLoadQuestion, "Load anyway");
         },
         true, "Failed to load file: missing.txt\n"},
        {"Close without saving",
         [this] {
             editor.requestClose();
             answer(kCloseQuestion, "Close without saving");
         },
         false, ""},
        {"Keep editing",
         [this] {
             editor.requestClose();
             answer(kCloseQuestion, "Keep editing");
         },
         true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        forgetAllCopies();
        editDocument();
        c.act();
        // Gives a write or removal that `act` led to time to fall due; without it a copy wrongly
        // written again later would go unseen.
        wait(2);
        const std::vector<RecoveryCopy> kept = copies();
        ASSERT_EQ(kept.size(), c.kept ? 1u : 0u);
        if (c.kept)
            EXPECT_EQ(kept[0].bytes, "draft\n!");
        else
            EXPECT_EQ(recoveryFiles(), std::set<std::string>()) << "its lock goes too";
        EXPECT_EQ(err.take(), c.console);
    }
}

TEST_F(CodeEditorRecovery, RestoredChangesSaveAsTheyWereTyped)
{
    // `edited` is expected three times: in the copy, in the restored editor and in the saved file.
    // All three are in the document's own format. In the CRLF case Enter must therefore come out
    // as "\r\n" after "three", though the field itself holds LF.
    struct Document {
        const char* name;
        std::string onDisk;
        std::vector<Step> steps;
        std::string edited;
    };
    const std::vector<Document> documents = {
        {"LF", "draft\n", {key(ImGuiKey_End, true), chars("!")}, "draft\n!"},
        {"CRLF",
         "one\r\ntwo\r\n",
         {key(ImGuiKey_End, true), chars("three"), key(ImGuiKey_Enter)},
         "one\r\ntwo\r\nthree\r\n"},
        {"byte order mark",
         "\xEF\xBB\xBFtext\n",
         {key(ImGuiKey_End, true), chars("!")},
         "\xEF\xBB\xBFtext\n!"},
    };
    for (const Document& d : documents) {
        SCOPED_TRACE(d.name);
        restart();
        forgetAllCopies();
        writeFile("doc.txt", d.onDisk);
        load("doc.txt");
        edit(d.steps);
        wait(2);
        const std::vector<RecoveryCopy> kept = copies();
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0].bytes, d.edited);

        startAgain();
        ASSERT_TRUE(asking(kRecoveryQuestion));
        // The time is formatted by the copy itself, so the expected line does not depend on when
        // or in which time zone the test runs.
        EXPECT_EQ(offered(), "Unsaved changes to doc.txt from " + kept[0].localTime() +
                                 " were kept when the editor stopped.");
        answer(kRecoveryQuestion, "Restore");
        EXPECT_FALSE(asking(kRecoveryQuestion));
        EXPECT_EQ(content(), d.edited);
        EXPECT_TRUE(CodeEditorInspector::modified(editor));
        EXPECT_EQ(screenLine("Restored"), "Restored unsaved changes to doc.txt");
        EXPECT_TRUE(contains(gui.screenText(), absolute("doc.txt"))) << "in File Path";
        // Restoring does not use up the copy: the changes are still unsaved, so one must stay on
        // disk until the save below.
        EXPECT_EQ(copies().size(), 1u) << "now the running editor's";

        gui.pressLetter('S', true);
        EXPECT_EQ(readFile("doc.txt"), d.edited);
        EXPECT_EQ(recoveryFiles(), std::set<std::string>());
        EXPECT_EQ(err.take(), "");
    }
}

TEST_F(CodeEditorRecovery, SavingRestoredChangesJudgesTheFileByWhatWasKnown)
{
    // `change` happens to the file between the two editors, and `line` is the start of the message
    // after the save.
    struct Case {
        const char* name;
        std::function<void()> change;
        bool asks;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"unchanged", [] {}, false, "Saved " + absolute("doc.txt") + " (7 bytes)"},
        {"changed since", [] { writeFile("doc.txt", "regenerated by a tool\n"); }, true,
         "Saved " + absolute("doc.txt") + " (7 bytes) over changes made on disk"},
        {"gone since", [] { fs::remove("doc.txt"); }, false,
         "Saved " + absolute("doc.txt") +
             " (7 bytes) as a new file: the old one had gone from disk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        forgetAllCopies();
        editDocument();
        startAgain();
        // Done before Restore on purpose: an editor that stamped the file only when restoring
        // would take the changed file for the known one and overwrite it without asking. The stamp
        // has to come from the copy.
        c.change();
        answer(kRecoveryQuestion, "Restore");
        gui.pressLetter('S', true);
        // Only a file with other contents raises the question. One that has gone holds nothing to
        // overwrite, so the save goes straight through and the message tells of it.
        ASSERT_EQ(asking(kChangedQuestion), c.asks);
        if (c.asks)
            answer(kChangedQuestion, "Overwrite");
        EXPECT_EQ(readFile("doc.txt"), "draft\n!");
        // Compared as a prefix, as the line on screen may go on after it.
        EXPECT_EQ(screenLine("Saved").substr(0, c.line.size()), c.line);
        EXPECT_EQ(err.take(), "");
    }
}

TEST_F(CodeEditorRecovery, ANewDocumentIsRestoredWithoutAPath)
{
    editor = CodeEditor(); // one that never loaded a file
    edit({chars("notes")});
    wait(2);
    startAgain();
    // The 38 characters are the fixed part of the line; the time follows them.
    EXPECT_EQ(offered().substr(0, 38), "Unsaved changes to a new document from");
    answer(kRecoveryQuestion, "Restore");
    EXPECT_EQ(content(), "notes");
    // With no path the save is refused with an error and the notes stay unsaved; only the save
    // under a name below removes the copy.
    gui.pressLetter('S', true);
    EXPECT_EQ(err.take(), "Error: No file path specified!\n");
    save("notes.txt");
    EXPECT_EQ(readFile("notes.txt"), "notes");
    EXPECT_EQ(recoveryFiles(), std::set<std::string>());
}

TEST_F(CodeEditorRecovery, DiscardRemovesTheCopyDecideLaterKeepsIt)
{
    // `name` is also the label of the button to click when `keys` is empty, so those names must
    // match the buttons.
    struct Case {
        const char* name;
        std::vector<ImGuiKey> keys; // none: the button of that name
        bool restored;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"Discard", {}, false, false},
        {"Decide later", {}, false, true},
        {"Escape", {ImGuiKey_Escape}, false, true},
        {"Enter: Decide later is marked", {ImGuiKey_Enter}, false, true},
        {"Tab, Space: Restore", {ImGuiKey_Tab, ImGuiKey_Space}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        forgetAllCopies();
        editDocument();
        startAgain();
        ASSERT_TRUE(asking(kRecoveryQuestion));
        gui.frame();
        if (c.keys.empty())
            answer(kRecoveryQuestion, c.name);
        for (ImGuiKey k : c.keys)
            gui.press(k);
        EXPECT_FALSE(asking(kRecoveryQuestion));
        EXPECT_EQ(CodeEditorInspector::modified(editor), c.restored);
        EXPECT_EQ(content(), c.restored ? "draft\n!" : "");
        // Two files are a copy and its lock; when the copy goes, the lock must go with it.
        EXPECT_EQ(recoveryFiles().size(), c.kept ? 2u : 0u);

        editor.requestClose();
        if (c.restored)
            answer(kCloseQuestion, "Close without saving");
        startAgain();
        // Only a copy put off for later comes back. A discarded one is gone, and a restored one
        // went with Close without saving.
        EXPECT_EQ(asking(kRecoveryQuestion), c.kept && !c.restored);
        if (c.kept && !c.restored)
            gui.press(ImGuiKey_Escape);
        EXPECT_EQ(readFile("doc.txt"), "draft\n");
        EXPECT_EQ(err.take(), "");
    }
}

TEST_F(CodeEditorRecovery, CopiesAreOfferedNewestFirstAndOnesOfAnotherKindLeftAlone)
{
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    // The times run against the ids and names: a.txt is 100 seconds old, c.txt 200 and b.txt 300.
    // Newest first is therefore a, c, b, which sorting by name could not give.
    const struct {
        const char* id;
        const char* name;
        std::int64_t time;
    } left[] = {{"00000000000000a1", "a.txt", now - 100},
                {"00000000000000b2", "b.txt", now - 300},
                {"00000000000000c3", "c.txt", now - 200}};
    for (const auto& l : left) {
        RecoveryCopy copy;
        copy.bytes = std::string("text of ") + l.name;
        copy.path = absolute(l.name);
        copy.time = l.time;
        leaveCopy(l.id, copy);
    }
    // The name is a proper one, 16 hexadecimal digits and the ending, so only the contents can
    // tell the editor that this is not its own kind.
    const std::string unreadable = inRecoveryFolder("0000000000000bad.copy");
    writeFile(unreadable, "a copy of another kind\n");

    startAgain();
    const std::string named = "Not a recovery copy this editor reads, left alone: " + unreadable;
    EXPECT_EQ(err.take(), named + "\n");
    EXPECT_EQ(screenLine("Not a recovery copy").substr(0, named.size()), named);
    for (const char* name : {"a.txt", "c.txt", "b.txt"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(asking(kRecoveryQuestion));
        // "Unsaved changes to " is 19 characters and each name 5, which makes 24.
        EXPECT_EQ(offered().substr(0, 24), std::string("Unsaved changes to ") + name);
        answer(kRecoveryQuestion, "Discard");
    }
    EXPECT_FALSE(asking(kRecoveryQuestion));
    // Each discarded copy took its lock along. The unreadable one is untouched, and beside it is a
    // lock that this test did not write.
    EXPECT_EQ(recoveryFiles(),
              std::set<std::string>({"0000000000000bad.copy", "0000000000000bad.lock"}));
    EXPECT_EQ(readFile(unreadable), "a copy of another kind\n");
}

TEST_F(CodeEditorRecovery, RestoringASecondCopyKeepsTheFirstForTheNextStart)
{
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    for (const char* id : {"0000000000000001", "0000000000000002"}) {
        RecoveryCopy copy;
        copy.bytes = std::string("text ") + id;
        copy.path = absolute(std::string(id) + ".txt");
        // id[15] is the last digit: copy 1 is 200 seconds old and copy 2 is 100, so copy 2 is
        // offered first.
        copy.time = now - (id[15] == '1' ? 200 : 100);
        leaveCopy(id, copy);
    }
    startAgain();
    answer(kRecoveryQuestion, "Restore");
    EXPECT_EQ(content(), "text 0000000000000002");
    // The second question appears over restored, unsaved text, so it has to say what becomes of
    // that text.
    EXPECT_TRUE(contains(gui.screenText(), "keeps the changes now in the editor"));
    answer(kRecoveryQuestion, "Restore");
    EXPECT_EQ(content(), "text 0000000000000001");

    startAgain();
    // Restoring copy 1 replaced the text of copy 2 in the editor but not its file, so the next
    // start finds both.
    EXPECT_EQ(CodeEditorInspector::offeredCopies(editor), 2u) << "both are there still";
    EXPECT_EQ(err.take(), "");
}

TEST_F(CodeEditorRecovery, ACopyIsOfferedOnceItsEditorHasGoneAndToOneEditorAlone)
{
    editDocument();
    CodeEditor second;
    second.offerRecoveryCopies();
    // The copy is on disk, yet not on offer: `editor` still holds it.
    EXPECT_EQ(CodeEditorInspector::offeredCopies(second), 0u) << "its editor still runs";

    editor = CodeEditor(); // it has gone
    CodeEditor third;
    CodeEditor fourth;
    // Both editors exist before either looks. The first to look takes the copy, and the second
    // must find nothing, or the same work could be restored twice.
    third.offerRecoveryCopies();
    fourth.offerRecoveryCopies();
    EXPECT_EQ(CodeEditorInspector::offeredCopies(third), 1u);
    EXPECT_EQ(CodeEditorInspector::offeredCopies(fourth), 0u) << "started at the same time";

    third = CodeEditor(); // gone without an answer
    CodeEditor fifth;
    fifth.offerRecoveryCopies();
    // An offer that was never answered must not lose the copy: once `third` has gone, it is free
    // again.
    EXPECT_EQ(CodeEditorInspector::offeredCopies(fifth), 1u);
    EXPECT_EQ(err.take(), "");
}

TEST_F(CodeEditorRecovery, ACopyThatCannotBeWrittenIsSaidOnceAndEditingGoesOn)
{
    const std::string where = state.path() + "/VelkorGameEngine";
    // A plain file in the folder's place makes creating the folder fail whatever rights the user
    // running the test has.
    writeFile(where, "a file where the folder would be");
    const std::string notKept = "Recovery copy not kept: ";
    edit({chars("one")});
    wait(2);
    CodeEditorInspector::finishRecoveryWork(editor);
    // The failure becomes known outside a frame, so the editor has to ask for one at once;
    // otherwise an idle window would not show it until the next input.
    EXPECT_EQ(editor.nextFrameIn(), 0.0) << "a frame to say so at once";
    gui.frame();
    const std::string line = screenLine(notKept);
#ifndef _WIN32
    // The system's wording of the reason is checked only here; elsewhere just the fixed beginning
    // is.
    EXPECT_EQ(line, notKept + "Not a directory");
#endif
    ASSERT_EQ(line.substr(0, notKept.size()), notKept);
    EXPECT_EQ(err.take(), line + "\n");

    edit({key(ImGuiKey_End, true), chars(" two")});
    wait(2);
    settle();
    EXPECT_EQ(err.take(), "") << "said once";
    EXPECT_EQ(content(), "one two");

    // Once the folder can be made the copy is kept, and a failure after that is said again.
    fs::remove(fileSystemPath(where));
    edit({key(ImGuiKey_End, true), chars(" three")});
    wait(2);
    // copyNames() finishes the write first, so by the next edit the success is known and a later
    // failure counts as a new one.
    const std::vector<std::string> names = copyNames();
    ASSERT_EQ(names.size(), 1u);
    const std::string& copyName = names[0];
    EXPECT_EQ(readCopy(copyName).bytes, "one two three");
    fs::remove(fileSystemPath(inRecoveryFolder(copyName)));
    fs::create_directory(fileSystemPath(inRecoveryFolder(copyName))); // where the copy would go
    edit({key(ImGuiKey_End, true), chars(" four")});
    wait(2);
    settle();
    EXPECT_EQ(screenLine(notKept).substr(0, notKept.size()), notKept);
    EXPECT_EQ(err.take().substr(0, notKept.size()), notKept);
    EXPECT_EQ(content(), "one two three four");
}

TEST_F(CodeEditorRecovery, KeepingTheWorkToStopWritesTheCopyAtOnce)
{
    editDocument();
    edit({key(ImGuiKey_End, true), chars("?")});
    // Nothing else could have written the "?": no wait() came before, and finishing the recovery
    // work does not bring a write forward, as the first test shows.
    editor.keepUnsavedWork(); // before the copy would fall due
    std::vector<RecoveryCopy> kept = copies();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].bytes, "draft\n!?");

    gui.pressLetter('S', true);
    // With nothing unsaved this must write nothing, or the next start would offer changes that
    // were already saved.
    editor.keepUnsavedWork();
    EXPECT_EQ(recoveryFiles(), std::set<std::string>());
    EXPECT_EQ(err.take(), "");
}

TEST_F(CodeEditorRecovery, AWriteThatFallsDueIsTheNextFrameTheEditorNeeds)
{
    // Infinity means that the editor needs no frame of its own accord and may sleep until there is
    // input.
    EXPECT_EQ(editor.nextFrameIn(), std::numeric_limits<double>::infinity());
    edit({chars("x")});
    const double due = editor.nextFrameIn();
    // A range and not one number, since the frames that typed the "x" may already have used up
    // part of the delay.
    EXPECT_GT(due, 1.0);
    EXPECT_LE(due, 2.0);
    wait(2);
    EXPECT_EQ(editor.nextFrameIn(), std::numeric_limits<double>::infinity());
}

#ifndef _WIN32
TEST(StopRequest, TermHupAndIntAskTheEditorToStop)
{
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(signal);
        // Signal handlers and the stop flag belong to the whole process, so each signal gets a
        // child of its own; a flag set by one cannot answer for the next, and a signal that kills
        // ends only the child.
        const int code = exitCodeInAChild([signal] {
            listenForStopRequests();
            // Exit code 1: a stop was reported before any signal came, so the check after the
            // signal would prove nothing.
            if (stopRequested())
                return 1;
            std::raise(signal);
            // raise() returns only after the handler has run, so the flag can be read at once.
            // Code 2 means that the signal was survived but not noticed. Without a handler
            // SIGTERM, number 15, would end the child, reported as 128 + 15 = 143.
            return stopRequested() ? 0 : 2;
        });
        EXPECT_EQ(code, 0) << "128 + the signal: the signal ended the process";
    }
}
#endif

} // namespace
