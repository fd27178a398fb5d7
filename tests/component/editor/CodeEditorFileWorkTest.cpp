// Loads and saves that take longer than a frame: the frames go on with their progress and a
// Cancel, nothing starts another or edits the document meanwhile, a cancel keeps the document
// and the old file as they were, and a close or a stop signal waits for what it must.

#include "CodeEditorFixture.h"
#ifndef _WIN32
#include "PipeWriter.h"
#endif

#include <chrono>
#include <filesystem>
#include <set>
#include <string>

using namespace std::chrono_literals;
using namespace editor_test;

namespace {

// A document large enough that its save (the write, then the flush to the disk) goes on for
// many frames.
constexpr std::size_t kLongSave = std::size_t{128} << 20;

class CodeEditorFileWork : public CodeEditorPanel {
protected:
    void SetUp() override
    {
        CodeEditorPanel::SetUp();
        // Every load and save goes on across frames, however quick.
        CodeEditorInspector::setQuickWork(editor, 0.0);
    }

    bool working() const
    {
        return CodeEditorInspector::fileWorkActive(editor);
    }

    // The frame after the work has ended takes its outcome.
    void waitForTheEnd()
    {
        CodeEditorInspector::waitForFileWork(editor);
        gui.frame();
        EXPECT_FALSE(working());
    }

    void cancel()
    {
        gui.forget(kPanel, "Cancel");
        gui.click(kPanel, "Cancel");
    }
};

#ifndef _WIN32
// A pipe whose program sends its bytes slowly: the load goes on for a second or more.
TEST_F(CodeEditorFileWork, LoadShowsItsProgressAcrossFramesThenTakesTheDocument)
{
    writeFile("doc.txt", "the document\n");
    load("doc.txt");
    waitForTheEnd();
    PipeWriter writer("pipe");
    ASSERT_TRUE(writer.opened());
    writer.send({"first\n", "second\n"}, 300ms);

    load("pipe");
    ASSERT_TRUE(working());
    EXPECT_EQ(screenLine("Loading pipe: ").rfind("Loading pipe: ", 0), 0u);
    EXPECT_TRUE(contains(screenLine("Loading pipe: "), " bytes"));
    // Meanwhile the document is as it was, and Load and Save start nothing.
    EXPECT_EQ(content(), "the document\n");
    gui.click(kPanel, "Load");
    gui.click(kPanel, "Save");
    gui.frame();
    EXPECT_FALSE(gui.windowShown(kOverwriteQuestion));
    EXPECT_EQ(err.take(), "");

    waitForTheEnd();
    writer.finish();
    EXPECT_EQ(content(), "first\nsecond\n");
    EXPECT_EQ(editorText(), "first\nsecond\n");
    EXPECT_EQ(screenLine("Loaded"), "Loaded pipe (13 bytes)");
    EXPECT_EQ(screenLine("Loading"), "") << "the progress line goes with the work";
    EXPECT_EQ(err.take(), "");
}

TEST_F(CodeEditorFileWork, CancelledLoadKeepsTheDocument)
{
    writeFile("doc.txt", "the document\n");
    load("doc.txt");
    waitForTheEnd();
    PipeWriter writer("pipe");
    ASSERT_TRUE(writer.opened());
    writer.send({"first\n", "second\n", "third\n"}, 300ms);

    load("pipe");
    ASSERT_TRUE(working());
    cancel();
    waitForTheEnd();
    writer.finish();
    EXPECT_EQ(content(), "the document\n");
    EXPECT_EQ(editorText(), "the document\n");
    EXPECT_EQ(screenLine("Load of"), "Load of pipe cancelled");
    EXPECT_EQ(err.take(), "") << "a cancel is no failure";
    // The document is still the file's own: saved back without a question.
    save("doc.txt");
    waitForTheEnd();
    EXPECT_EQ(screenLine("Saved"), "Saved doc.txt (13 bytes)");
}

// A close asks first; a stop signal cancels the load and ends at once.
TEST_F(CodeEditorFileWork, CloseAndStopWhileLoadingKeepTheDocument)
{
    writeFile("doc.txt", "the document\n");
    load("doc.txt");
    waitForTheEnd();
    for (bool stopSignal : {false, true}) {
        SCOPED_TRACE(stopSignal ? "a stop signal" : "a close");
        PipeWriter writer("pipe");
        ASSERT_TRUE(writer.opened());
        writer.send({"first\n", "second\n", "third\n"}, 300ms);
        load("pipe");
        ASSERT_TRUE(working());
        if (stopSignal) {
            editor.keepUnsavedWork();
            EXPECT_FALSE(working());
        } else {
            editor.requestClose();
            answer(kBusyQuestion, "Keep loading");
            EXPECT_TRUE(working());
            EXPECT_FALSE(editor.readyToClose());
            editor.requestClose();
            answer(kBusyQuestion, "Stop loading and close");
            waitForTheEnd();
            EXPECT_TRUE(editor.readyToClose());
        }
        writer.finish();
        EXPECT_EQ(content(), "the document\n");
        std::filesystem::remove("pipe");
    }
    EXPECT_EQ(err.take(), "");
}
#endif

// The old file stays whole, and nothing is left beside it, whatever the save would have made.
TEST_F(CodeEditorFileWork, CancelledSaveLeavesTheOldFile)
{
    writeFile("old.txt", "the old file\n");
    CodeEditorInspector::setContent(editor, document(kLongSave));
    const auto before = folderEntries();
    for (const char* path : {"old.txt", "new.txt"}) {
        SCOPED_TRACE(path);
        save(path);
        if (std::string(path) == "old.txt")
            answer(kOverwriteQuestion, "Overwrite");
        ASSERT_TRUE(working());
        EXPECT_EQ(screenLine("Saving").rfind(std::string("Saving ") + path + ": ", 0), 0u);
        EXPECT_FALSE(gui.windowShown(kOverwriteQuestion)) << "the progress line can be reached";
        cancel();
        waitForTheEnd();
        EXPECT_EQ(screenLine("Save to"),
                  std::string("Save to ") + path + " cancelled: the file is as it was");
        EXPECT_EQ(readFile("old.txt"), "the old file\n");
        EXPECT_EQ(folderEntries(), before);
    }
    EXPECT_EQ(err.take(), "");
}

// A stop signal ends a save where the old file is whole: it is cancelled before the new file
// takes the old one's place, or it has finished.
TEST_F(CodeEditorFileWork, StopSignalDuringASaveLeavesTheOldFileOrTheNew)
{
    writeFile("old.txt", "the old file\n");
    const std::string text = document(kLongSave);
    CodeEditorInspector::setContent(editor, text);
    save("old.txt");
    answer(kOverwriteQuestion, "Overwrite");
    ASSERT_TRUE(working());
    editor.keepUnsavedWork();
    EXPECT_FALSE(working());
    const std::string file = readFile("old.txt");
    EXPECT_TRUE(file == "the old file\n" || file == text);
    EXPECT_EQ(folderEntries(), std::set<std::string>{"old.txt"});
    EXPECT_EQ(err.take(), "");
}

// "Close when saved" closes once the save has ended; a close without an answer waits.
TEST_F(CodeEditorFileWork, CloseWhenSavedWaitsForTheSave)
{
    const std::string text = document(kLongSave);
    setPath("new.txt");
    CodeEditorInspector::setEdited(editor, text);
    gui.click(kPanel, "Save");
    ASSERT_TRUE(working());
    editor.requestClose();
    answer(kBusyQuestion, "Close when saved");
    waitForTheEnd();
    EXPECT_TRUE(editor.readyToClose());
    EXPECT_TRUE(readFile("new.txt") == text);
    EXPECT_EQ(err.take(), "");
}

// A save that fails after its frame asks its question again, with the reason.
TEST_F(CodeEditorFileWork, SaveThatFailsLaterAsksAgain)
{
    std::filesystem::create_directory("folder");
    // The text field is left first: it would report the text it holds as an edit.
    setPath("folder");
    CodeEditorInspector::setEdited(editor, "edited\n");
    // Whether the save ends in its frame or after, the close question stays with the reason.
    editor.requestClose();
    answer(kCloseQuestion, "Save");
    if (working())
        waitForTheEnd();
    gui.frame();
    EXPECT_TRUE(gui.windowShown(kCloseQuestion));
    EXPECT_TRUE(contains(gui.screenText(), "Failed to save folder: "));
    EXPECT_FALSE(editor.readyToClose());
    EXPECT_EQ(err.take(), "Failed to save file: folder\n");
}

} // namespace
