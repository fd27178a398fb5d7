// The project buttons in the main panel, and the project file they write and print.

#include "FileManager.h"
#include "CodeEditor.h"
#include "CodeEditorFixture.h"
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
#include "ScratchMount.h"
#endif

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#endif

#include <cstring>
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
constexpr char kQuestion[] = "Project file exists###project";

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

    // The panel's line that starts with `start`, whole; empty when there is none. The capture
    // runs on into the title of the Code Editor, drawn next but higher up, without a line end.
    std::string shownLine(const std::string& start)
    {
        std::string line = editor_test::lineStarting(gui.screenText(), start);
        const std::string next = " Code Editor";
        if (line.size() >= next.size() &&
            line.compare(line.size() - next.size(), next.size(), next) == 0)
            line.resize(line.size() - next.size());
        return line;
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

// Where nothing would be lost the stub is written at once.
TEST_F(FileManagerPanel, SaveProjectWritesExactlyTheStub)
{
    struct Case {
        const char* name;
        bool existing;
        std::string before;
    };
    const std::vector<Case> cases = {
        {"no project file yet", false, ""},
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

        EXPECT_FALSE(gui.windowShown(kQuestion));
        EXPECT_EQ(readFile("project.json"), kStub);
        EXPECT_EQ(out.take(), kSaved);
        EXPECT_EQ(shownLine("Project saved"), "Project saved to project.json");
    }
}

// A project file that holds anything else is replaced only when the user says so, by the mouse
// or by the keys; the answer marked first keeps the file.
TEST_F(FileManagerPanel, SaveProjectAsksBeforeReplacingAnotherFile)
{
    const std::string mine = "{\"name\":\"my-real-app\"}";
    const std::string sameSize = "{ \"project\": \"VelkorGamf\" }";
    ASSERT_EQ(sameSize.size(), std::strlen(kStub));
    struct Case {
        const char* name;
        std::string before;
        std::function<void()> answer;
        bool overwritten;
    };
    const auto click = [this](const char* button) {
        return [this, button] {
            gui.frame(); // a popup that sizes itself is placed in its second frame
            gui.forget(kQuestion, "Overwrite");
            gui.forget(kQuestion, "Keep the file");
            gui.click(kQuestion, button);
            gui.frame();
        };
    };
    const auto keys = [this](std::vector<ImGuiKey> pressed) {
        return [this, pressed] {
            for (ImGuiKey key : pressed)
                gui.press(key);
            gui.frame();
        };
    };
    const std::vector<Case> cases = {
        {"Overwrite", mine, click("Overwrite"), true},
        {"Keep the file", mine, click("Keep the file"), false},
        {"Enter: the marked answer keeps the file", mine, keys({ImGuiKey_Enter}), false},
        {"Space: the same", mine, keys({ImGuiKey_Space}), false},
        {"Escape", mine, keys({ImGuiKey_Escape}), false},
        {"the left arrow back to Overwrite, then Enter", mine,
         keys({ImGuiKey_LeftArrow, ImGuiKey_Enter}), true},
        {"Tab round to Overwrite, then Space", mine, keys({ImGuiKey_Tab, ImGuiKey_Space}), true},
        {"a file of the stub's size", sameSize, click("Keep the file"), false},
        {"a file of several lines", "{\n  \"scenes\": [\"intro\"]\n}\n", click("Overwrite"), true},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile("project.json", c.before);

        gui.click(kPanel, "Save Project");
        gui.frame();
        ASSERT_TRUE(gui.windowShown(kQuestion));
        EXPECT_EQ(readFile("project.json"), c.before) << "nothing is written before the answer";
        EXPECT_EQ(out.take(), "");
        c.answer();

        EXPECT_FALSE(gui.windowShown(kQuestion));
        EXPECT_EQ(readFile("project.json"), c.overwritten ? kStub : c.before);
        EXPECT_EQ(out.take(), c.overwritten ? kSaved : "");
        EXPECT_EQ(shownLine("project.json kept") + shownLine("Project saved"),
                  c.overwritten ? "Project saved to project.json" : "project.json kept as it was");
        EXPECT_EQ(folderEntries(), std::set<std::string>{"project.json"});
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

#ifndef _WIN32
// Under the buttons, one line says what the last click did to the project file, a failure in the
// system's own words; the console keeps its lines, and its silence on a failure.
TEST_F(FileManagerPanel, OutcomeLineSaysWhatBecameOfTheProjectFile)
{
    struct Case {
        const char* name;
        // Makes the folder the buttons work in (the working directory), and returns it.
        std::function<std::string()> make;
        const char* button;
        std::string line;
        std::string printed;
    };
#ifdef __linux__
    std::optional<ScratchMount> mount;
    const auto tmpfs = [&mount](bool readOnly, bool full) {
        return [&mount, readOnly, full] {
            mount.reset();
            mount.emplace(ScratchMount::tmpfs("disk", 64 << 10));
            if (!mount->mounted())
                return std::string();
            if (full)
                mount->fill(0);
            if (readOnly)
                mount->makeReadOnly();
            return std::string("disk");
        };
    };
#endif
    const auto here = [](std::function<void()> make) {
        return [make] {
            std::filesystem::remove_all("project.json");
            make();
            return std::string(".");
        };
    };
    const auto folder = [] { std::filesystem::create_directory("project.json"); };
    const auto none = [] {};
    const auto stub = [] { writeFile("project.json", kStub); };
    const std::vector<Case> cases = {
        {"save: a folder named project.json", here(folder), "Save Project",
         "Failed to save project.json: Is a directory", ""},
        {"load: a folder named project.json", here(folder), "Load Project",
         "project.json could not be read: Is a directory", ""},
        {"load: no project file", here(none), "Load Project",
         "project.json could not be read: No such file or directory", ""},
        {"load: the stub", here(stub), "Load Project", "Loaded project.json (27 bytes)",
         "Loaded project: "s + kStub + "\n"},
        {"save: no project file", here(none), "Save Project", "Project saved to project.json",
         kSaved},
#ifdef __linux__
        {"save: a read-only folder", tmpfs(true, false), "Save Project",
         "Failed to save project.json: Read-only file system", ""},
        {"save: a full disk", tmpfs(false, true), "Save Project",
         "Failed to save project.json: No space left on device", ""},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string where = c.make();
        if (where.empty()) {
#ifdef __linux__
            std::cout << "skipped: " << mount->whyNot() << std::endl;
#endif
            out.take();
            continue;
        }
        std::filesystem::current_path(where);
        gui.click(kPanel, c.button);
        const std::string line = shownLine(c.line.substr(0, 12));
        std::filesystem::current_path(dir.path());

        EXPECT_EQ(line, c.line);
        EXPECT_EQ(out.take(), c.printed);
    }
}
#endif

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
