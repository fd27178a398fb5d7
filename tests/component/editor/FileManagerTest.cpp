// The project buttons in the main panel, and the project file they write and print.

#include "FileManager.h"
#include "CodeEditor.h"
#include "EditorFrame.h"
#include "ImGuiHarness.h"
#include "StreamCapture.h"
#ifndef _WIN32
#include "ChildProcess.h"
#include "CodeEditorInspector.h"
#include "PipeWriter.h"
#endif
#ifdef __linux__
#include "MemoryCgroup.h"
#endif

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#endif

#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

constexpr char kPanel[] = "VelkorGameEngine";
constexpr char kStub[] = R"({ "project": "VelkorGame" })";
constexpr char kSaved[] = "Project saved to project.json\n";

// The project buttons inside the main panel, in the frame the editor draws.
class FileManagerPanel : public ::testing::Test {
protected:
    FileManagerPanel() : gui([this] { renderEditorFrame(files, editor); }) {}

    void SetUp() override
    {
        // A panel without a size fits its contents from its second frame.
        gui.frame();
        gui.frame();
        saveButton = gui.locate(kPanel, "Save Project");
        loadButton = gui.locate(kPanel, "Load Project");
    }

    void TearDown() override
    {
        EXPECT_EQ(err.take(), "") << "the project panel writes nothing on standard error";
    }

    TempDir dir;
    StateFolder state;
    StreamCapture out{std::cout};
    StreamCapture err{std::cerr};
    FileManager files;
    CodeEditor editor;
    ImGuiHarness gui;
    ItemBox saveButton;
    ItemBox loadButton;
};

TEST_F(FileManagerPanel, LoadProjectStandsOnItsOwnLineBelowSaveProject)
{
    EXPECT_LT(saveButton.max.y, loadButton.min.y);
    // All the hovering that found them clicked nothing.
    EXPECT_FALSE(fileExists("project.json"));
    EXPECT_EQ(out.take(), "");
}

TEST_F(FileManagerPanel, SaveProjectWritesExactlyTheStub)
{
    struct Case {
        const char* name;
        bool existing;
        std::string before;
    };
    const std::vector<Case> cases = {
        {"no project file yet", false, ""},
        {"over a longer file", true,
         "{ \"project\": \"SomethingElse\",\n  \"scenes\": [\"intro\", \"level 1\"] }\n"},
        {"over a shorter file", true, "{}"},
        {"over an empty file", true, ""},
        {"over the stub itself", true, kStub},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.existing)
            writeFile("project.json", c.before);
        else
            std::filesystem::remove("project.json");

        gui.click(kPanel, "Save Project");

        EXPECT_EQ(readFile("project.json"), kStub);
        EXPECT_EQ(out.take(), kSaved);
    }
}

TEST_F(FileManagerPanel, SaveThenLoadPrintsTheStub)
{
    gui.click(kPanel, "Save Project");
    gui.click(kPanel, "Load Project");
    EXPECT_EQ(out.take(), kSaved + "Loaded project: "s + kStub + "\n");
    EXPECT_EQ(readFile("project.json"), kStub);
}

TEST_F(FileManagerPanel, LoadProjectPrintsTheFileAsRead)
{
    std::string large;
    for (int i = 0; large.size() < 10000; ++i)
        large += "\"entry " + std::to_string(i) + "\": true,\n";

    struct Case {
        const char* name;
        std::string contents;
    };
    const std::vector<Case> cases = {
        {"empty", ""},
        {"written by hand on several lines",
         "{\n  \"project\": \"Mine\",\n  \"scenes\": [\"intro\"]\n}\n"},
        {"no line end", "{\"a\":1}"},
        {"CRLF, tabs and blank lines", "{\r\n\t\"a\": 1\r\n\r\n}\r\n"},
        {"a zero byte", "before\0after"s},
        {"byte 0x1A", "before\x1a"
                      "after ctrl-z\nend\n"},
        {"larger than one read", large},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile("project.json", c.contents);

        gui.click(kPanel, "Load Project");

        EXPECT_EQ(out.take(), "Loaded project: " + c.contents + "\n");
        EXPECT_EQ(readFile("project.json"), c.contents);
    }
}

TEST_F(FileManagerPanel, LoadProjectWithoutAReadableFilePrintsNothing)
{
    gui.click(kPanel, "Load Project");
    EXPECT_EQ(out.take(), "");
    EXPECT_FALSE(fileExists("project.json"));

    std::filesystem::create_directory("project.json");
    gui.click(kPanel, "Load Project");
    EXPECT_EQ(out.take(), "");
    EXPECT_TRUE(std::filesystem::is_directory("project.json"));
}

#ifndef _WIN32
// A pipe in the project file's place never holds up the frame: with no program writing to it, or
// one that stays silent, the load is passed over in silence; what a writer sends is printed.
TEST_F(FileManagerPanel, LoadProjectFromAPipeNeverWaits)
{
    struct Case {
        const char* name;
        bool writer;
        std::vector<std::string> pieces;
        bool thenSilent;
        std::string printed;
    };
    const std::vector<Case> cases = {
        {"no writer", false, {}, false, ""},
        {"a writer that stays silent", true, {}, true, ""},
        {"a writer that sends part, then stays silent", true, {"{ \"pro"}, true, ""},
        {"a writer that sends the stub, then closes",
         true,
         {"{ \"pro", "ject\": 1 }"},
         false,
         "Loaded project: { \"project\": 1 }\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<PipeWriter> writer;
        if (c.writer) {
            writer.emplace("project.json");
            writer->send(c.pieces, std::chrono::milliseconds(200), c.thenSilent);
        } else {
            ASSERT_EQ(::mkfifo("project.json", 0600), 0);
        }

        {
            const Watchdog watchdog;
            gui.click(kPanel, "Load Project");
        }

        EXPECT_EQ(out.take(), c.printed);
        writer.reset();
        std::filesystem::remove("project.json");
    }
}
#endif

TEST_F(FileManagerPanel, SaveProjectThatCannotWriteChangesNothing)
{
    struct Case {
        const char* name;
        std::function<void()> make;
        std::function<void()> check;
    };
    std::vector<Case> cases = {
        {"a directory",
         [] {
             std::filesystem::create_directory("project.json");
             writeFile("project.json/inside", "untouched");
         },
         [] {
             EXPECT_TRUE(std::filesystem::is_directory("project.json"));
             EXPECT_EQ(readFile("project.json/inside"), "untouched");
         }},
    };
#ifndef _WIN32
    // The file opens, but every write fails as on a full disk.
    cases.push_back({"a full disk",
                     [] { std::filesystem::create_symlink("/dev/full", "project.json"); },
                     [] { EXPECT_TRUE(std::filesystem::is_symlink("project.json")); }});
    // No file can be made under a regular file, not even by root: the open fails.
    cases.push_back({"a link to a path under a regular file",
                     [] {
                         writeFile("notes.txt", "kept");
                         std::filesystem::create_symlink("notes.txt/project.json", "project.json");
                     },
                     [] {
                         EXPECT_TRUE(std::filesystem::is_symlink("project.json"));
                         EXPECT_EQ(readFile("notes.txt"), "kept");
                     }});
#endif

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all("project.json");
        c.make();

        gui.click(kPanel, "Save Project");

        EXPECT_EQ(out.take(), "");
        c.check();
    }
}

// The file operations take any path; the buttons only ever pass "project.json".
TEST(FileManager, SaveAndLoadUseThePathGiven)
{
    TempDir dir;
    StreamCapture out(std::cout);
    FileManager files;

    files.saveProject("other.json");
    EXPECT_EQ(out.take(), "Project saved to other.json\n");
    EXPECT_EQ(readFile("other.json"), kStub);

    writeFile("other.json", "before\x1a"
                            "after ctrl-z\r\nend\n");
    files.loadProject("other.json");
    EXPECT_EQ(out.take(), "Loaded project: before\x1a"
                          "after ctrl-z\r\nend\n\n");
    EXPECT_FALSE(fileExists("project.json"));
}

#ifndef _WIN32
// A save whose write fails after the file opened leaves the project file as it was, and says
// nothing: here the write goes past the process's file size limit, in a child of its own.
TEST(FileManager, FailedWriteKeepsTheOldFileWhole)
{
    TempDir dir;
    const std::string before = "{ \"project\": \"SomethingElse\", \"scenes\": [\"intro\"] }\n";
    writeFile("project.json", before);
    const int code = exitCodeInAChild([] {
        std::signal(SIGXFSZ, SIG_IGN);
        if (!limitThisProcess(RLIMIT_FSIZE, 10))
            return 10;
        StreamCapture out(std::cout);
        FileManager().saveProject("project.json");
        return out.take().empty() ? 0 : 11;
    });
    EXPECT_EQ(code, 0) << "10: the limit could not be set, 11: the failed save was reported as "
                          "saved";
    EXPECT_EQ(readFile("project.json"), before);
    EXPECT_EQ(folderEntries(), std::set<std::string>{"project.json"});
}
#endif

#ifdef __linux__
// A project file larger than the memory a load may use, endless or just large, is passed over in
// silence like an unreadable one, and the editor lives on with the Code Editor's work: here in a
// child process that `limit` puts under a limit of its own (false: it could not).
void expectTooLargeProjectPassedOver(const std::function<bool()>& limit)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << kAsanQuarantineSkip;
#endif
    TempDir dir;
    makeSparseFile("huge.json", std::uintmax_t{100} << 30);
    for (const char* source : {"/dev/zero", "huge.json"}) {
        SCOPED_TRACE(source);
        std::filesystem::remove("project.json");
        std::filesystem::create_symlink(source, "project.json");
        const int code = exitCodeInAChild([&limit] {
            if (!limit())
                return 10;
            CodeEditor editor;
            CodeEditorInspector::setContent(editor, "unsaved work\n");
            StreamCapture out(std::cout);
            FileManager().loadProject("project.json");
            if (!out.take().empty())
                return 11;
            return CodeEditorInspector::content(editor) == "unsaved work\n" ? 0 : 12;
        });
        EXPECT_EQ(code, 0) << "10: the limit could not be set, 11: something was printed, "
                              "12: the work was lost, 137: killed, as when memory ran out";
    }
}

TEST(FileManager, TooLargeForTheMemoryCgroupIsPassedOver)
{
    const MemoryCgroup cgroup;
    if (!cgroup.made())
        GTEST_SKIP() << cgroup.whyNot();
    expectTooLargeProjectPassedOver(
        [&cgroup] { return cgroup.add(::getpid()) && cgroup.limitToUsagePlus(kSpareMemory); });
}

TEST(FileManager, TooLargeForTheDataLimitIsPassedOver)
{
    expectTooLargeProjectPassedOver(
        [] { return limitThisProcess(RLIMIT_DATA, statusBytes("VmData:") + kSpareMemory); });
}
#endif

} // namespace
