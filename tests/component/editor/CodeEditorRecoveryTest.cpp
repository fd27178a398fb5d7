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

#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#endif

#include <cstdio>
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

// Drives an editor through simulated keys, clicks and frames, then reads the recovery folder from
// disk to see what outlived the edit. The fixture's readers wait for the editor's background
// writing before they look, so what they find does not depend on timing. A crash is played by
// putting a new editor in place of the old one and asking it to offer the copies left behind.
// Tests that walk a table with restart() and forgetAllCopies() begin those cases from an empty
// folder, while some others let one case build on the last. Other users, umasks, signals and
// descriptor counts are covered outside Windows.
constexpr char kCopyEnding[] = ".copy";

// Works on the text of the path and the current folder, so the file need not exist. Expected paths
// pass through here to match the absolute path that a copy records.
std::string absolute(const std::string& path)
{
    return utf8Text(fs::absolute(fileSystemPath(path)).lexically_normal());
}

#ifndef _WIN32
// The files the process may hold open, lowered for the life of this object.
class OpenFileLimit {
public:
    // Lowers the soft limit and leaves the hard one, so the destructor can raise it again without
    // privilege. The request is capped at the hard limit because setrlimit refuses a soft limit
    // above it.
    explicit OpenFileLimit(rlim_t limit)
    {
        EXPECT_EQ(::getrlimit(RLIMIT_NOFILE, &previous), 0);
        rlimit lower = previous;
        lower.rlim_cur = std::min(limit, previous.rlim_max);
        EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &lower), 0);
    }
    ~OpenFileLimit()
    {
        ::setrlimit(RLIMIT_NOFILE, &previous);
    }

private:
    rlimit previous{};
};

// Counts the entries of /proc/self/fd. Reading that folder takes a descriptor of its own, so the
// number means something as a difference between two calls, not by itself.
std::size_t openFiles()
{
    return folderEntries("/proc/self/fd").size();
}

// Uses lstat so that a link would be judged itself and not its target. The mask drops the file
// type bits and keeps the permission bits, so a plain private file gives 0600. If the call fails
// the expectation reports it and the result is 0.
mode_t modeOf(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// The umask for the life of this object.
class Umask {
public:
    // umask sets the new mask and returns the old one in a single call, which is why the old value
    // can be saved here. The mask belongs to the whole process, so it must be put back before
    // other tests run.
    explicit Umask(mode_t mask) : previous(::umask(mask)) {}
    ~Umask()
    {
        ::umask(previous);
    }

private:
    mode_t previous;
};
#endif

// Pads to the 16 digits a copy's name has: 0xd1 gives 00000000000000d1. The buffer holds those
// digits and the closing null. Numbers are expected to be zero or above.
std::string hexId(int number)
{
    char id[17];
    std::snprintf(id, sizeof id, "%016x", number);
    return id;
}

// The length is compared first because the subtraction would wrap around for a text shorter than
// the ending, and compare would then throw.
bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Adds to the panel fixture a view of the recovery folder from outside the editor: some helpers
// read what it wrote, others plant files as if an earlier editor had left them, and the rest move
// time on or replace the editor.
class CodeEditorRecovery : public CodeEditorPanel {
protected:
    // Asks RecoverySlot for the place instead of spelling it out here, so the helpers follow it if
    // the place changes. A true result from it counts as a failure.
    static std::string recoveryFolder()
    {
        std::string folder;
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
        // The copy is written on another thread, so the folder is read after that work is
        // finished; otherwise a test could look before the file is there or before it is gone.
        CodeEditorInspector::finishRecoveryWork(editor);
        const std::string folder = recoveryFolder();
        // The folder may not have been made yet. That reads as an empty set, so a test that
        // expects no files need not care whether the folder exists.
        return fileExists(folder) ? folderEntries(folder) : std::set<std::string>();
    }

    // The names of the copies' files among them.
    std::vector<std::string> copyNames()
    {
        // The names come out of a set, so they are in order of id and not of the time the copies
        // were taken.
        std::vector<std::string> names;
        for (const std::string& name : recoveryFiles())
            if (endsWith(name, kCopyEnding))
                names.push_back(name);
        return names;
    }

    // Expects a file that decodes without complaint, so a copy damaged on purpose must be checked
    // by its bytes instead.
    static RecoveryCopy readCopy(const std::string& name)
    {
        RecoveryCopy copy;
        EXPECT_TRUE(RecoveryCopy::decode(readFile(inRecoveryFolder(name)), copy)) << name;
        return copy;
    }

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
        // Writes the copy without a lock beside it, so tests built on this also show that a copy
        // whose lock file is absent is still offered.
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
        // The permissions are set after the folder is made because the umask shapes what
        // create_directories gives. A folder open to others would make the editor print a notice,
        // and tests that expect nothing on the error stream would fail.
        const fs::path folder = fileSystemPath(recoveryFolder());
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::owner_all);
    }
    // An empty name stays empty, as in a copy of a document without a path, instead of being made
    // absolute. The stamp keeps its default; a test that needs the file's state on disk sets it
    // afterwards.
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
        // A write still under way could put the folder back after it was removed, so the work is
        // finished first.
        CodeEditorInspector::finishRecoveryWork(editor);
        fs::remove_all(fileSystemPath(recoveryFolder()));
    }

    // Time goes by without input, in frames of a second.
    void wait(int seconds)
    {
        // Each frame reports that one second has passed, so no real waiting is done. A copy falls
        // due between one and two seconds after an edit, which is why the tests wait for 2.
        for (int i = 0; i < seconds; ++i)
            gui.frame(1.0f);
    }

    // The keeper's work done, and a frame that shows how it went.
    void settle()
    {
        // The order matters: the result of a write appears on the screen in a frame drawn after
        // the write has ended.
        CodeEditorInspector::finishRecoveryWork(editor);
        gui.frame();
    }

    // The editor ends as a killed one does, its copy as it last wrote it, and another starts.
    void startAgain()
    {
        // Lets the last write reach the disk first, so the next editor finds a whole copy and not
        // one that is still being written.
        CodeEditorInspector::finishRecoveryWork(editor);
        // An active text field would hand its text to the next editor.
        gui.click(kPanel, kPathField);
        // Assigning a new editor over the old one frees the old one's lock but leaves its copy on
        // disk. While the lock was held, the copy would count as that of a running editor and
        // would not be offered.
        editor = CodeEditor();
        editor.offerRecoveryCopies();
    }

    // doc.txt loaded and edited to "draft\n!", its copy on disk.
    void editDocument()
    {
        writeFile("doc.txt", "draft\n");
        load("doc.txt");
        // Ctrl+End goes behind the last newline, onto the empty last line, so the typed mark
        // follows the newline: "draft\n" becomes "draft\n!", 7 bytes.
        edit({key(ImGuiKey_End, true), chars("!")});
        wait(2);
        // A failed ASSERT in a helper leaves the helper and not the test that called it, so the
        // test goes on with the failure recorded.
        ASSERT_EQ(copies().size(), 1u);
    }

    // Gives the line of the question that names the document, or an empty text when no such line
    // is on the screen.
    std::string offered()
    {
        return screenLine("Unsaved changes to ");
    }
};

TEST_F(CodeEditorRecovery, ACopyIsKeptAWhileAfterAnEdit)
{
    writeFile("doc.txt", "draft\n");
    load("doc.txt");
    // Taken before the edit because the copy must carry the stamp of the file as it was loaded.
    // That is what later tells whether the file has changed on disk since.
    const FileStamp loaded = FileStamp::of("doc.txt");
    wait(2);
    EXPECT_EQ(recoveryFiles(), std::set<std::string>()) << "nothing is unsaved";

    edit({key(ImGuiKey_End, true), chars("!")});
    // The frames that deliver the keys take less time than the delay, so nothing is written yet.
    EXPECT_EQ(recoveryFiles(), std::set<std::string>()) << "not at every key";
    wait(2);
    std::vector<RecoveryCopy> kept = copies();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].bytes, "draft\n!");
    EXPECT_EQ(kept[0].path, absolute("doc.txt"));
    EXPECT_TRUE(kept[0].stamp == loaded);
    // The copy's time is read from the system clock and not from the simulated frames, hence a
    // tolerance of ten seconds around the present.
    EXPECT_NEAR(static_cast<double>(kept[0].time), static_cast<double>(std::time(nullptr)), 10);
    EXPECT_EQ(recoveryFiles().size(), 2u) << "the copy and its lock";

    // Later edits replace it; the file beside it stays as it was.
    edit({key(ImGuiKey_End, true), chars("?")});
    wait(2);
    kept = copies();
    // Still one copy after the second edit: the editor writes again under the name it already
    // holds instead of adding another file.
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].bytes, "draft\n!?");
    EXPECT_EQ(readFile("doc.txt"), "draft\n");
    // Nothing but the document may appear in its own folder, not even a file left over from
    // writing the copy.
    EXPECT_EQ(folderEntries(), std::set<std::string>({"doc.txt"}));
    EXPECT_EQ(err.take(), "");
}

TEST_F(CodeEditorRecovery, TheCopyGoesOnlyWithTheChanges)
{
    struct Case {
        const char* name;
        std::function<void()> act;
        bool kept;
        std::string console;
    };
    // The copy may go when its changes are on disk or the user has given them up. A save or load
    // that fails does neither, so the copy must stay, being the one place on disk that holds the
    // changes.
    const std::vector<Case> cases = {
        {"saved", [this] { gui.pressLetter('S', true); }, false, ""},
        {"a save that failed",
         [this] {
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
        // Emptied after the restart, so whatever the last case left behind cannot be counted in
        // this one.
        forgetAllCopies();
        editDocument();
        c.act();
        // Gives a copy that is due the time to be written, so a case that expects none also shows
        // that the removed copy does not come back.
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

// Every change of the text, however it came (typed, pasted, undone, redone), takes the copy
// along; back at the text loaded, nothing is unsaved and the copy goes.
TEST_F(CodeEditorRecovery, TheCopyFollowsEveryChangeOfTheText)
{
    struct Case {
        const char* name;
        std::vector<Step> steps;
        const char* copied; // none: no copy
    };
    const Step undo = key(ImGuiKey_Z, true);
    const Step redo = key(ImGuiKey_Y, true);
    // The cases run on one document without a restart, so their order matters. From "draft\n!" the
    // paste gives "!+", undo "!", redo "!+", and a typed mark undone at once leaves "!+". Two
    // undos reach the loaded "draft\n", where the copy goes, and a redo brings back "!" and a copy
    // with it.
    const std::vector<Case> cases = {
        {"pasted", {key(ImGuiKey_End, true), key(ImGuiKey_V, true)}, "draft\n!+"},
        {"undone", {undo}, "draft\n!"},
        {"redone", {redo}, "draft\n!+"},
        {"typed and undone at once", {chars("?"), undo}, "draft\n!+"},
        {"undone to the text loaded", {undo, undo}, nullptr},
        {"redone from the text loaded", {redo}, "draft\n!"},
    };
    editDocument();
    gui.setClipboard("+");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        edit(c.steps);
        // The editor must know at once whether something is unsaved, before any time passes; the
        // copy on disk follows after the delay.
        EXPECT_EQ(CodeEditorInspector::modified(editor), c.copied != nullptr);
        wait(2);
        CodeEditorInspector::finishRecoveryWork(editor);
        const std::vector<RecoveryCopy> kept = copies();
        if (c.copied == nullptr) {
            EXPECT_EQ(recoveryFiles(), std::set<std::string>()) << "its lock goes too";
            continue;
        }
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0].bytes, c.copied);
    }
    EXPECT_EQ(readFile("doc.txt"), "draft\n");
    EXPECT_EQ(err.take(), "");
}

TEST_F(CodeEditorRecovery, RestoredChangesSaveAsTheyWereTyped)
{
    struct Document {
        const char* name;
        std::string onDisk;
        std::vector<Step> steps;
        std::string edited;
    };
    // The copy holds the bytes a save would write and not the text as shown. So CRLF line ends and
    // the byte order mark must survive, and the line ended with Enter in the CRLF document gets
    // "\r\n" too.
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
        // The time shown is the one recorded in the copy, so the expected text is built from the
        // copy read before the restart.
        EXPECT_EQ(offered(), "Unsaved changes to doc.txt from " + kept[0].localTime() +
                                 " were kept when the editor stopped.");
        answer(kRecoveryQuestion, "Restore");
        EXPECT_FALSE(asking(kRecoveryQuestion));
        EXPECT_EQ(content(), d.edited);
        EXPECT_TRUE(CodeEditorInspector::modified(editor));
        EXPECT_EQ(screenLine("Restored"), "Restored unsaved changes to doc.txt");
        EXPECT_TRUE(contains(gui.screenText(), absolute("doc.txt"))) << "in File Path";
        // Restoring takes over the copy instead of writing a second one, so the changes stay
        // covered if this editor dies as well.
        EXPECT_EQ(copies().size(), 1u) << "now the running editor's";

        gui.pressLetter('S', true);
        EXPECT_EQ(readFile("doc.txt"), d.edited);
        // The save puts the changes in the document's own file, so the copy that was taken over
        // goes, and its lock with it.
        EXPECT_EQ(recoveryFiles(), std::set<std::string>());
        EXPECT_EQ(err.take(), "");
    }
}

TEST_F(CodeEditorRecovery, SavingRestoredChangesJudgesTheFileByWhatWasKnown)
{
    struct Case {
        const char* name;
        std::function<void()> change;
        bool asks;
        std::string line;
    };
    // The copy carries the stamp from the first load. A file that still matches it is saved
    // without a question, one that differs needs an answer first, and one that is gone is written
    // anew because there is nothing to overwrite. The text "draft\n!" makes the 7 bytes in the
    // lines.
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
        // The file changes after the new editor has started but before Restore. A stamp taken at
        // the restore would match the changed file and the question would never come, so the one
        // in the copy has to be used.
        c.change();
        answer(kRecoveryQuestion, "Restore");
        gui.pressLetter('S', true);
        ASSERT_EQ(asking(kChangedQuestion), c.asks);
        if (c.asks)
            answer(kChangedQuestion, "Overwrite");
        EXPECT_EQ(readFile("doc.txt"), "draft\n!");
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
    // The first 38 characters end with "from"; behind them comes the time, which differs from run
    // to run.
    EXPECT_EQ(offered().substr(0, 38), "Unsaved changes to a new document from");
    answer(kRecoveryQuestion, "Restore");
    EXPECT_EQ(content(), "notes");
    // The copy has no path, so the restored document has none either and the save is refused. The
    // changes stay in the editor until save() gives a path.
    gui.pressLetter('S', true);
    EXPECT_EQ(err.take(), "Error: No file path specified!\n");
    save("notes.txt");
    EXPECT_EQ(readFile("notes.txt"), "notes");
    EXPECT_EQ(recoveryFiles(), std::set<std::string>());
}

TEST_F(CodeEditorRecovery, DiscardRemovesTheCopyDecideLaterKeepsIt)
{
    struct Case {
        const char* name;
        std::vector<ImGuiKey> keys; // none: the button of that name
        bool restored;
        bool kept;
    };
    // Both Escape and Enter lead to Decide later, so a key pressed without reading the question
    // cannot lose the copy. One Tab moves from that button to Restore.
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
        // Two files are the copy and its lock. After Restore they are still there, now as those of
        // the running editor.
        EXPECT_EQ(recoveryFiles().size(), c.kept ? 2u : 0u);

        // A restored text counts as unsaved, so closing asks, and Close without saving removes the
        // copy. Without a restore the editor is empty and closes unasked, and a copy put aside
        // must outlive that.
        editor.requestClose();
        if (c.restored)
            answer(kCloseQuestion, "Close without saving");
        startAgain();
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
    // The ids run a, b, c but the ages are 100, 300 and 200 seconds, so the expected order a, c, b
    // can come from the times alone and not from the names.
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
    const std::string unreadable = inRecoveryFolder("0000000000000bad.copy");
    writeFile(unreadable, "a copy of another kind\n");

    startAgain();
    const std::string named = "Not a recovery copy this editor reads, left alone: " + unreadable;
    EXPECT_EQ(err.take(), named + "\n");
    EXPECT_EQ(screenLine("Not a recovery copy").substr(0, named.size()), named);
    for (const char* name : {"a.txt", "c.txt", "b.txt"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(asking(kRecoveryQuestion));
        // 24 characters are the 19 of "Unsaved changes to " and the 5 of a name such as a.txt.
        EXPECT_EQ(offered().substr(0, 24), std::string("Unsaved changes to ") + name);
        answer(kRecoveryQuestion, "Discard");
    }
    EXPECT_FALSE(asking(kRecoveryQuestion));
    // The three discarded copies are gone with their locks. The file that could not be read is
    // still there, and the lock the editor took to look at it remains beside it.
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
        // The last digit of the id sets the age: the copy ending in 1 is 200 seconds old and the
        // one ending in 2 is 100, so the second is offered first.
        copy.time = now - (id[15] == '1' ? 200 : 100);
        leaveCopy(id, copy);
    }
    startAgain();
    answer(kRecoveryQuestion, "Restore");
    EXPECT_EQ(content(), "text 0000000000000002");
    EXPECT_TRUE(contains(gui.screenText(), "keeps the changes now in the editor"));
    // A second Restore replaces the text in the editor. The first copy must not be written over or
    // removed then, as it holds changes that were never saved.
    answer(kRecoveryQuestion, "Restore");
    EXPECT_EQ(content(), "text 0000000000000001");

    startAgain();
    EXPECT_EQ(CodeEditorInspector::offeredCopies(editor), 2u) << "both are there still";
    EXPECT_EQ(err.take(), "");
}

TEST_F(CodeEditorRecovery, EveryCopyIsOfferedWhateverTheirNumber)
{
    // More copies than the 1024 files the process may hold open below, so holding a lock for each
    // of them at once would fail.
    constexpr int kCopies = 1100;
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    // Copy i was taken i seconds after the first; each has its free lock beside it.
    for (int i = 0; i < kCopies; ++i) {
        const std::string name = "doc" + std::to_string(i) + ".txt";
        // The last copy, number 1099, is one second old and number 0 is 1100 seconds old, so the
        // highest number is offered first.
        leaveCopy(hexId(i), copyOf(name, "text " + std::to_string(i) + "\n", now - kCopies + i));
        writeFile(inRecoveryFolder(hexId(i) + ".lock"), "");
    }
#ifndef _WIN32
    OpenFileLimit limit(1024);
    // Counted after the limit is set and before the new start, so the difference shows what the
    // offer itself keeps open.
    const std::size_t before = openFiles();
#endif
    startAgain();
#ifndef _WIN32
    EXPECT_EQ(openFiles(), before + 1) << "the lock of the copy asked about";
#endif
    EXPECT_EQ(CodeEditorInspector::offeredCopies(editor), 1100u);
    EXPECT_EQ(err.take(), "");

    // Newest first, each with its place among them.
    const std::vector<const char*> answers = {"Decide later", "Discard", "Restore"};
    // The three rounds put doc1099 aside, discard doc1098 and restore doc1097. The place counts up
    // while the total stays 1100, since answered copies still count.
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        const std::string name = "doc" + std::to_string(kCopies - n) + ".txt";
        ASSERT_TRUE(asking(kRecoveryQuestion));
        EXPECT_EQ(offered().substr(0, 19 + name.size()), "Unsaved changes to " + name);
        const std::string place = "Copy " + std::to_string(n) + " of 1100: ";
        EXPECT_EQ(screenLine("Copy ").substr(0, place.size()), place);
        EXPECT_TRUE(contains(gui.screenText(), "Discard all older than this"));
        answer(kRecoveryQuestion, answers[n - 1]);
    }
    EXPECT_EQ(content(), "text 1097\n");
    answer(kRecoveryQuestion, "Discard all older than this");
    ASSERT_TRUE(asking(kRecoveryQuestion)) << "the copy asked about is asked still";
    // The copy asked about is doc1096. Older than it are numbers 0 to 1095, which makes 1096
    // copies.
    EXPECT_EQ(screenLine("Discarded"), "Discarded 1096 older recovery copies");
    // With the older ones gone the total falls to the three answered and this one, so it is now
    // the last. No older copy is left to discard, and the button goes too.
    EXPECT_EQ(screenLine("Copy ").substr(0, 12), "Copy 4 of 4:");
    EXPECT_FALSE(contains(gui.screenText(), "Discard all older than this"));
    EXPECT_EQ(offered().substr(0, 31), "Unsaved changes to doc1096.txt ");
    answer(kRecoveryQuestion, "Decide later");
    EXPECT_FALSE(asking(kRecoveryQuestion));
    EXPECT_EQ(err.take(), "");

    // What was put aside, and the restored copy, now this editor's own.
    std::set<std::string> left;
    // Number 1098 was discarded, and those below 1096 went together. The three left have two files
    // each, and all three are offered at the next start.
    for (int i : {1099, 1097, 1096})
        for (const char* ending : {".copy", ".lock"})
            left.insert(hexId(i) + ending);
    EXPECT_EQ(recoveryFiles(), left);
    startAgain();
    EXPECT_EQ(CodeEditorInspector::offeredCopies(editor), 3u);
}

// A copy cut short, or whose header lies, is offered with what can be read of it; a file that
// is no copy is named and left alone. Nothing on disk changes until the question is answered.
TEST_F(CodeEditorRecovery, DamagedCopiesAreOfferedAndOtherFilesNamed)
{
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    const RecoveryCopy kept =
        copyOf("doc.txt", "line one\nline two\nline three\nline four\n", now - 60);
    const std::string whole = kept.encode();
    // The text is the last part of the file, so taking its 39 bytes from the whole size gives the
    // place where it begins.
    const std::size_t text = whole.size() - kept.bytes.size();
    const auto cut = [&whole](std::size_t size) { return whole.substr(0, size); };
    // The place just behind the first occurrence of a part, used to cut the file at a chosen point
    // of its header.
    const auto after = [&whole](const std::string& part) { return whole.find(part) + part.size(); };
    // Swaps one header line for another and keeps the newline and all that follows, so the damage
    // is confined to that line.
    const auto replaced = [&whole](const std::string& line, const std::string& by) {
        const std::size_t at = whole.find(line);
        return whole.substr(0, at) + by + whole.substr(whole.find('\n', at));
    };
    const auto shortHeader = [](std::size_t size) {
        return "this copy is cut short in its header, after " + std::to_string(size) + " bytes";
    };
    const std::string pathLine = "path " + std::to_string(kept.path.size()) + "\n";
    struct Case {
        const char* name;
        std::string file;
        // Empty for a file that is no copy.
        std::string damage;
        std::string restored;
        // Whether the path can still be read. If so the document gets its name back, otherwise it
        // is restored as a new document.
        bool pathRead;
    };
    // The cases follow the file from front to back: first line, time, stamp, path, length, text. A
    // header cut short gives no text, while a bad time, stamp or length line costs that value
    // alone. A false path length loses path and text, since what follows can no longer be found.
    const std::vector<Case> cases = {
        {"empty", "", "this copy is empty", "", false},
        {"cut in its first line", cut(10), shortHeader(10), "", false},
        {"cut after its first line", cut(after("copy 1\n")), shortHeader(after("copy 1\n")), "",
         false},
        {"cut in its time", cut(after("time 1")), shortHeader(after("time 1")), "", false},
        {"a time that is none", replaced("time ", "time soon"),
         "this copy's header is damaged at its time line", kept.bytes, true},
        {"cut in its stamp", cut(after("stamp ")), shortHeader(after("stamp ")), "", false},
        {"a stamp that is none", replaced("stamp ", "stamp of a sort"),
         "this copy's header is damaged at its stamp line", kept.bytes, true},
        {"cut in its path", cut(after(pathLine) + 3), shortHeader(after(pathLine) + 3), "", false},
        {"a path length that lies", replaced("path ", "path 3"),
         "this copy's header is damaged at its path line", "", false},
        {"cut in its length", cut(after("bytes ")), shortHeader(after("bytes ")), "", true},
        {"a length that is none", replaced("bytes ", "bytes many"),
         "this copy's header is damaged at its bytes line", kept.bytes, true},
        {"cut in the text", cut(text + 12), "this copy is cut short after 12 of 39 bytes",
         kept.bytes.substr(0, 12), true},
        {"longer than it says", whole + "line five\n",
         "this copy holds 49 bytes where its header gives 39", kept.bytes + "line five\n", true},
        {"a later editor's", "VelkorGameEngine recovery copy 2\n" + whole.substr(33), "", "",
         false},
        {"another program's file", "notes\n", "", "", false},
        {"a folder", "", "", "", false},
#ifndef _WIN32
        {"a link", "", "", "", false},
        {"a pipe", "", "", "", false},
#endif
    };
    const std::string name = hexId(0xd1) + kCopyEnding;
    const std::string path = inRecoveryFolder(name);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        forgetAllCopies();
        // Made by hand because some cases put a folder, link or pipe in the copy's place, which
        // the helper that writes files cannot do.
        makeRecoveryFolder();
        const std::string kind = c.name;
        if (kind == "a folder")
            fs::create_directory(fileSystemPath(path));
#ifndef _WIN32
        else if (kind == "a link")
            fs::create_symlink(fileSystemPath(absolute("doc.txt")), fileSystemPath(path));
        else if (kind == "a pipe")
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
#endif
        else
            writeFile(path, c.file);
        const auto unchanged = [&] {
            // Looks at the entry itself and not at what a link points to. The link's target does
            // not exist in this test, and reading the pipe would wait for a writer, so for entries
            // that are not regular files it is enough that they are still there.
            if (fs::is_regular_file(fs::symlink_status(fileSystemPath(path)))) {
                EXPECT_EQ(readFile(path), c.file);
            }
            EXPECT_TRUE(fs::exists(fs::symlink_status(fileSystemPath(path))));
        };
        startAgain();
        if (c.damage.empty()) {
            EXPECT_FALSE(asking(kRecoveryQuestion));
            const std::string named = "Not a recovery copy this editor reads, left alone: " + path;
            EXPECT_EQ(screenLine("Not a recovery copy"), named);
            EXPECT_EQ(err.take(), named + "\n");
            unchanged();
            continue;
        }
        ASSERT_TRUE(asking(kRecoveryQuestion));
        std::string line = c.damage + ". Restore takes what can be read";
        // The same words open a sentence in the question, with a capital, and follow a colon in
        // the notice after Restore.
        line[0] = 'T';
        EXPECT_EQ(screenLine(line.substr(0, 20)).substr(0, line.size()), line);
        unchanged();
        answer(kRecoveryQuestion, "Restore");
        EXPECT_EQ(content(), c.restored);
        const std::string document = c.pathRead ? "doc.txt" : "a new document";
        EXPECT_EQ(screenLine("Restored"),
                  "Restored what could be read of the changes to " + document + ": " + c.damage);
        // Restoring a damaged copy leaves its file byte for byte as it was, because what could not
        // be read may still matter to the user.
        unchanged();

        // Still there for the next start, until Discard removes it with its lock.
        startAgain();
        answer(kRecoveryQuestion, "Discard");
        EXPECT_EQ(recoveryFiles(), std::set<std::string>());
        EXPECT_EQ(err.take(), "");
    }
}

TEST_F(CodeEditorRecovery, ARestoredDamagedCopyGoesOverItsFileOnlyWhenAsked)
{
    writeFile("doc.txt", "the whole file\n");
    RecoveryCopy kept = copyOf("doc.txt", "the whole file, edited\n", std::time(nullptr));
    // The stamp matches the file on disk, so a question at the save can only come from the damage
    // and not from a change on disk.
    kept.stamp = FileStamp::of("doc.txt");
    const std::string file = kept.encode();
    // Cutting the last 8 bytes, " edited\n", leaves "the whole file,", a text that would lose the
    // end of the document if it were saved over it.
    leaveFile(hexId(1) + kCopyEnding, file.substr(0, file.size() - 8));
    startAgain();
    answer(kRecoveryQuestion, "Restore");
    EXPECT_EQ(content(), "the whole file,");
    EXPECT_TRUE(contains(gui.screenText(), absolute("doc.txt"))) << "in File Path";
    gui.pressLetter('S', true);
    ASSERT_TRUE(asking(kOverwriteQuestion));
    answer(kOverwriteQuestion, "Keep editing");
    EXPECT_EQ(readFile("doc.txt"), "the whole file\n");
    // Saving under another name writes at once, as the whole file is not at stake there.
    save("part.txt");
    EXPECT_EQ(readFile("part.txt"), "the whole file,");
    EXPECT_EQ(err.take(), "");
}

TEST_F(CodeEditorRecovery, TwoCopiesOfOneFileAreToldApart)
{
    writeFile("doc.txt", "on disk\n");
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    // The sizes shown in the question come from these texts: 11, 12, 1 and 12 bytes make 36 for
    // the older, and "another text" is 12. The older one has the lower id, so an order by name
    // would put it first and fail.
    RecoveryCopy older = copyOf("doc.txt", "first\tline\nsecond line\n\nfourth line\n", now - 90);
    RecoveryCopy newer = copyOf("doc.txt", "another text", now - 30);
    older.stamp = newer.stamp = FileStamp::of("doc.txt");
    leaveCopy(hexId(1), older);
    leaveCopy(hexId(2), newer);
    const std::string changed = "doc.txt has changed on disk since.";
    const std::string gone = "doc.txt has gone from disk since.";
    struct Case {
        const char* name;
        std::function<void()> change;
        std::string since;
    };
    // The same two copies serve all three cases, since Decide later keeps them. What differs is
    // doc.txt, which is left alone, then rewritten, then removed, and is compared with the stamp
    // both copies carry.
    const std::vector<Case> cases = {
        {"unchanged", [] {}, ""},
        {"changed", [] { writeFile("doc.txt", "changed on disk\n"); }, changed},
        {"gone", [] { fs::remove("doc.txt"); }, gone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        startAgain();
        ASSERT_TRUE(asking(kRecoveryQuestion));
        const std::string screen = gui.screenText();
        EXPECT_EQ(screenLine("File: "), "File: " + absolute("doc.txt"));
        EXPECT_EQ(screenLine("Copy "),
                  "Copy 1 of 2: taken " + newer.localTime(true) + ", 12 bytes");
        EXPECT_TRUE(contains(screen, "another text"));
        EXPECT_EQ(screenLine("doc.txt has"), c.since);
        answer(kRecoveryQuestion, "Decide later");

        EXPECT_EQ(screenLine("Copy "),
                  "Copy 2 of 2: taken " + older.localTime(true) + ", 36 bytes");
        EXPECT_EQ(screenLine("first"), "first line") << "a tab as a space";
        EXPECT_EQ(screenLine("second"), "second line");
        // The empty third line counts as one of the three, so the fourth does not appear though
        // only two lines with text are shown.
        EXPECT_FALSE(contains(gui.screenText(), "fourth")) << "three lines at most";
        EXPECT_EQ(screenLine("doc.txt has"), c.since);
        answer(kRecoveryQuestion, "Decide later");
        EXPECT_EQ(err.take(), "");
    }
}

#ifndef _WIN32
TEST_F(CodeEditorRecovery, CopiesAndLocksAreTheirUsersAloneWhateverTheFolderAndTheUmask)
{
    // With a mask of 0 nothing is taken from the modes asked for, so the private modes below must
    // come from the editor itself.
    const Umask open(0);
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "a folder open to others" : "a folder the editor makes");
        restart();
        forgetAllCopies();
        const std::string folder = recoveryFolder();
        if (existing) {
            fs::create_directories(fileSystemPath(folder));
            // Set apart from the making of the folder, so that it is 0777 and open to others
            // whatever else shapes a new folder's mode.
            fs::permissions(fileSystemPath(folder), fs::perms::all);
        }
        startAgain();
        const std::string notice =
            "Recovery folder open to other users; its copies are made private: " + folder;
        EXPECT_EQ(screenLine("Recovery folder"), existing ? notice : "");
        EXPECT_EQ(err.take(), existing ? notice + "\n" : "");

        writeFile("doc.txt", "private\n");
        fs::permissions("doc.txt", fs::perms::owner_read | fs::perms::owner_write);
        load("doc.txt");
        edit({key(ImGuiKey_End, true), chars("!")});
        wait(2);
        const std::set<std::string> files = recoveryFiles();
        ASSERT_EQ(files.size(), 2u);
        for (const std::string& name : files)
            EXPECT_EQ(modeOf(inRecoveryFolder(name)), 0600u) << name;
        // Privacy rests on the files' own modes when the folder was there before: it keeps 0777,
        // while a folder the editor makes gets 0700.
        EXPECT_EQ(modeOf(folder), existing ? 0777u : 0700u)
            << "an existing folder is left as it is";
        EXPECT_EQ(screenLine("Recovery folder"), "") << "said once";
        EXPECT_EQ(err.take(), "");
    }
}
#endif

TEST_F(CodeEditorRecovery, ACopyIsOfferedOnceItsEditorHasGoneAndToOneEditorAlone)
{
    editDocument();
    CodeEditor second;
    second.offerRecoveryCopies();
    // The first editor holds the lock on its copy, so the second must pass over it. The editors
    // here share one process, so a lock owned by the process as a whole would not keep them apart.
    EXPECT_EQ(CodeEditorInspector::offeredCopies(second), 0u) << "its editor still runs";

    editor = CodeEditor(); // it has gone
    CodeEditor third;
    CodeEditor fourth;
    third.offerRecoveryCopies();
    fourth.offerRecoveryCopies();
    // The third takes the lock as it makes its offer, so the fourth finds the copy held and two
    // editors cannot both restore the same changes.
    EXPECT_EQ(CodeEditorInspector::offeredCopies(third), 1u);
    EXPECT_EQ(CodeEditorInspector::offeredCopies(fourth), 0u) << "started at the same time";

    // An editor that ends with the question open has decided nothing: its lock is freed, the copy
    // stays, and the next start offers it again.
    third = CodeEditor(); // gone without an answer
    CodeEditor fifth;
    fifth.offerRecoveryCopies();
    EXPECT_EQ(CodeEditorInspector::offeredCopies(fifth), 1u);
    EXPECT_EQ(err.take(), "");
}

TEST_F(CodeEditorRecovery, ACopyThatCannotBeWrittenIsSaidOnceAndEditingGoesOn)
{
    // A plain file stands where a folder is needed, so the folder for the copies cannot be made
    // and the write fails.
    const std::string where = state.path() + "/VelkorGameEngine";
    writeFile(where, "a file where the folder would be");
    const std::string notKept = "Recovery copy not kept: ";
    // The frame loop, waiting for events, is woken for each news of the copy's thread.
    std::atomic<int> wakes{0};
    // The counter is atomic because the callback runs on the thread that writes the copy while the
    // test reads it here.
    editor.wakeWhenFileWorkEnds([&wakes] { ++wakes; });
    edit({chars("one")});
    wait(2);
    // Finishes the work without drawing a frame, unlike settle(), so the next two checks see the
    // news while it still waits to be shown.
    CodeEditorInspector::finishRecoveryWork(editor);
    EXPECT_EQ(editor.nextFrameIn(), 0.0) << "a frame to say so at once";
    EXPECT_EQ(wakes.load(), 1);
    gui.frame();
    const std::string line = screenLine(notKept);
#ifndef _WIN32
    EXPECT_EQ(line, notKept + "Not a directory");
#endif
    ASSERT_EQ(line.substr(0, notKept.size()), notKept);
    EXPECT_EQ(err.take(), line + "\n");

    edit({key(ImGuiKey_End, true), chars(" two")});
    wait(2);
    settle();
    // The second write fails like the first, which is no news: no line on the error stream and no
    // wake of the frame loop.
    EXPECT_EQ(err.take(), "") << "said once";
    EXPECT_EQ(content(), "one two");
    EXPECT_EQ(wakes.load(), 1) << "no news";

    // Once the folder can be made the copy is kept, and its line goes; a failure after that is
    // said again.
    fs::remove(fileSystemPath(where));
    edit({key(ImGuiKey_End, true), chars(" three")});
    wait(2);
    settle();
    EXPECT_EQ(screenLine(notKept), "");
    EXPECT_EQ(wakes.load(), 2) << "the line is to go";
    const std::vector<std::string> names = copyNames();
    ASSERT_EQ(names.size(), 1u);
    const std::string& copyName = names[0];
    EXPECT_EQ(readCopy(copyName).bytes, "one two three");
    fs::remove(fileSystemPath(inRecoveryFolder(copyName)));
    // A folder under the copy's own name makes the next write fail although the recovery folder
    // itself is in order. A copy was kept in between, so this failure counts as new and wakes the
    // loop a third time.
    fs::create_directory(fileSystemPath(inRecoveryFolder(copyName))); // where the copy would go
    edit({key(ImGuiKey_End, true), chars(" four")});
    wait(2);
    settle();
    EXPECT_EQ(screenLine(notKept).substr(0, notKept.size()), notKept);
    EXPECT_EQ(err.take().substr(0, notKept.size()), notKept);
    EXPECT_EQ(content(), "one two three four");
    EXPECT_EQ(wakes.load(), 3);
}

TEST_F(CodeEditorRecovery, KeepingTheWorkToStopWritesTheCopyAtOnce)
{
    editDocument();
    edit({key(ImGuiKey_End, true), chars("?")});
    editor.keepUnsavedWork(); // before the copy would fall due
    // No time has passed since the edit, so the new text can be on disk only because
    // keepUnsavedWork() did not wait for the delay.
    std::vector<RecoveryCopy> kept = copies();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].bytes, "draft\n!?");

    gui.pressLetter('S', true);
    // After a save nothing is unsaved, so the same call must not bring a copy back, and the old
    // one is gone with its lock.
    editor.keepUnsavedWork();
    EXPECT_EQ(recoveryFiles(), std::set<std::string>());
    EXPECT_EQ(err.take(), "");
}

TEST_F(CodeEditorRecovery, AWriteThatFallsDueIsTheNextFrameTheEditorNeeds)
{
    // Infinity means that no frame is needed until some input comes, so a loop that waits for
    // events may sleep.
    EXPECT_EQ(editor.nextFrameIn(), std::numeric_limits<double>::infinity());
    edit({chars("x")});
    const double due = editor.nextFrameIn();
    // The frames that deliver the key use up a little of the delay, so the time left is checked as
    // a range. Without it a sleeping loop would not wake to write the copy.
    EXPECT_GT(due, 1.0);
    EXPECT_LE(due, 2.0);
    wait(2);
    EXPECT_EQ(editor.nextFrameIn(), std::numeric_limits<double>::infinity());
}

#ifndef _WIN32
// With no HOME, no XDG_STATE_HOME and no home in the user database there is no state folder, and
// the line says which of them is missing: here as a user the database does not know.
TEST(CodeEditorRecoveryFolder, WithoutOneTheLineSaysWhatIsMissing)
{
    // Changing the user, the group and the group list takes root, so the test is skipped for
    // anyone else.
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may become a user that the user database does not know";
    // Starts at a number unlikely to be taken and counts up until the user database has no entry,
    // so the test does not depend on the machine's accounts.
    uid_t unknown = 61234;
    while (::getpwuid(unknown) != nullptr)
        ++unknown;
    // Runs in a child process because giving up root cannot be undone and the environment is
    // changed, both of which would spoil the tests that follow.
    const int code = exitCodeInAChild([unknown] {
        // The groups go before the user: once setuid has given up root, setgroups and setgid would
        // be refused.
        if (::unsetenv("HOME") != 0 || ::unsetenv("XDG_STATE_HOME") != 0 ||
            ::setgroups(0, nullptr) != 0 || ::setgid(unknown) != 0 || ::setuid(unknown) != 0)
            return 10;
        StreamCapture err(std::cerr);
        CodeEditor editor;
        editor.offerRecoveryCopies();
        return err.take() == "Failed to read recovery copies: no HOME or XDG_STATE_HOME\n" ? 0 : 11;
    });
    EXPECT_EQ(code, 0) << "10: could not become the user, 11: another line";
}

TEST(StopRequest, TermHupAndIntAskTheEditorToStop)
{
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(signal);
        // Raised in a child process, as a signal nobody listens for would end the whole test run.
        const int code = exitCodeInAChild([signal] {
            listenForStopRequests();
            if (stopRequested())
                return 1;
            // raise returns after the handler has run in this thread, so the request can be
            // checked on the next line without waiting. Code 1 means a request was seen too early
            // and 2 that the signal left none; a signal with its default action would end the
            // child, with 143 for SIGTERM.
            std::raise(signal);
            return stopRequested() ? 0 : 2;
        });
        EXPECT_EQ(code, 0) << "128 + the signal: the signal ended the process";
    }
}
#endif

} // namespace
