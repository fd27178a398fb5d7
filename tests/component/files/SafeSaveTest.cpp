// The safe save: the old file or the new one whole, whatever the file is and whatever goes wrong.

#include "SafeSave.h"
#include "FileProgress.h"
#include "ImGuiHarness.h"
#include "Utf8Path.h"
#ifndef _WIN32
#include "ChildProcess.h"
#include "PipeWriter.h"
#include "SystemIo.h"
#endif

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/xattr.h>

#include <cstddef>
#endif
#endif
#ifdef __linux__
#include "ScratchMount.h"
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// Numbered lines cut to `size` bytes, so that a lost or moved piece shows; `tag` tells two
// documents of one size apart.
std::string document(std::size_t size, char tag = 'a')
{
    std::string text;
    for (int line = 1; text.size() < size; ++line)
        text += std::string(1, tag) + " line " + std::to_string(line) + ": some saved text\n";
    text.resize(size);
    return text;
}

// The file's exact bytes; a difference shows as the sizes and the first byte that differs.
::testing::AssertionResult holds(const std::string& path, const std::string& expected)
{
    const std::string bytes = readFile(path);
    if (bytes == expected)
        return ::testing::AssertionSuccess();
    const std::size_t common = std::min(bytes.size(), expected.size());
    const auto differs = std::mismatch(bytes.begin(), bytes.begin() + common, expected.begin());
    return ::testing::AssertionFailure()
           << path << " holds " << bytes.size() << " bytes, not the " << expected.size()
           << " expected; they differ from byte " << (differs.first - bytes.begin()) << " on";
}

#ifndef _WIN32
std::error_code errorOf(int posixError)
{
    return std::error_code(posixError, std::generic_category());
}
#endif

TEST(SafeSave, ReplacesTheWholeFileAndLeavesNothingElse)
{
    TempDir dir;
    struct Case {
        const char* name;
        std::string file;
        std::optional<std::string> before; // none: there is no file yet
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"longer over shorter", "doc.txt", "short\n"s, document(5000)},
        {"shorter over longer", "doc.txt", document(5000), "short\n"},
        {"empty over text", "doc.txt", "text\n"s, ""},
        {"text over empty", "doc.txt", ""s, "text\n"},
        {"a new file", "doc.txt", std::nullopt, document(300)},
        {"bytes a text mode would change", "doc.txt", "old\n"s,
         "a\r\nb\nc\rd\x1a"
         "e\0f\xff\n"s},
        {"a name as long as a name can be", std::string(251, 'n') + ".txt", "old\n"s, "new\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.before)
            writeFile(c.file, *c.before);

        EXPECT_EQ(saveFileSafely(c.file, c.bytes), std::error_code());

        EXPECT_TRUE(holds(c.file, c.bytes));
        EXPECT_EQ(folderEntries(), std::set<std::string>{c.file}) << "nothing else stays behind";
        fs::remove(c.file);
    }
}

TEST(SafeSave, ReportsWhereNoFileCanBeMade)
{
    TempDir dir;
    writeFile("plain", "a file, not a folder");
    fs::create_directory("folder");
    struct Case {
        const char* path;
        std::error_code error;
    };
#ifdef _WIN32
    const std::vector<Case> cases = {
        {"missing/out.txt", std::error_code(ERROR_PATH_NOT_FOUND, std::system_category())},
        {"cut\xe6\x97.txt", std::error_code(ERROR_NO_UNICODE_TRANSLATION, std::system_category())},
    };
#else
    const std::vector<Case> cases = {
        {"missing/out.txt", errorOf(ENOENT)},
        {"plain/out.txt", errorOf(ENOTDIR)},
        {"folder", errorOf(EISDIR)},
    };
#endif
    const std::set<std::string> before = folderEntries();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::error_code error = saveFileSafely(c.path, "payload\n");
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(error.message(), c.error.message());
        EXPECT_NE(error.message(), "");
        EXPECT_EQ(folderEntries(), before);
    }
    EXPECT_TRUE(holds("plain", "a file, not a folder"));
    EXPECT_TRUE(fs::is_empty("folder"));
}

// The file's names, as the system counts them (mingw's std::filesystem tells 1 for any file).
std::uintmax_t linkCount(const std::string& path)
{
#ifdef _WIN32
    const HANDLE file =
        CreateFileW(fileSystemPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = file != INVALID_HANDLE_VALUE && GetFileInformationByHandle(file, &info);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    return known ? info.nNumberOfLinks : 0;
#else
    return fs::hard_link_count(path);
#endif
}

// Where a file has more than one name, a new file would take only one of them away.
TEST(SafeSave, HardLinkedFileIsWrittenInPlace)
{
    TempDir dir;
    for (const std::string& bytes : {document(9000, 'n'), "short\n"s}) {
        SCOPED_TRACE(bytes.size());
        writeFile("a.txt", document(3000));
        fs::create_hard_link("a.txt", "b.txt");

        EXPECT_EQ(saveFileSafely("a.txt", bytes), std::error_code());

        EXPECT_TRUE(holds("a.txt", bytes));
        EXPECT_TRUE(holds("b.txt", bytes));
        EXPECT_EQ(linkCount("a.txt"), 2u);
        EXPECT_TRUE(fs::equivalent("a.txt", "b.txt"));
        EXPECT_EQ(folderEntries(), (std::set<std::string>{"a.txt", "b.txt"}));
        fs::remove("a.txt");
        fs::remove("b.txt");
    }
}

// A file of the editor's temporary naming, held as a save at work holds its own (POSIX: locked;
// Windows: open, shared with no one) until the returned step lets it go.
std::function<void()> holdAsAWriter(const std::string& path)
{
#ifdef _WIN32
    const HANDLE file = CreateFileW(fileSystemPath(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE) << path;
    return [file] { CloseHandle(file); };
#else
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << path;
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0) << path;
    return [fd] { ::close(fd); };
#endif
}

// What a save killed midway left beside the file goes at the next save of that file, once its
// writer has gone; one whose writer is at work stays, and so does anything of another naming.
TEST(SafeSave, LeftoversOfKilledSavesGoOnceTheirWriterHasGone)
{
    TempDir dir;
    const std::set<std::string> others = {
        ".doc.txt.a1B2c3",          // another program's naming (rsync's)
        ".doc.txt.velkor-a1B2c",    // one letter short
        ".doc.txt.velkor-a1B2c3d",  // one letter more
        ".other.txt.velkor-a1B2c3", // another file's
        "doc.txt.velkor-a1B2c3",    // not hidden
    };
    for (const std::string& name : others)
        writeFile(name, "not the editor's\n");
    writeFile(".doc.txt.velkor-gone01", "left by a killed save\n");
    writeFile(".doc.txt.velkor-atWork", "a save at work\n");
    std::function<void()> release = holdAsAWriter(".doc.txt.velkor-atWork");
    writeFile("doc.txt", "old\n");

    EXPECT_EQ(saveFileSafely("doc.txt", "new\n"), std::error_code());

    std::set<std::string> expected = others;
    expected.insert({"doc.txt", ".doc.txt.velkor-atWork"});
    EXPECT_EQ(folderEntries(), expected);
    EXPECT_TRUE(holds("doc.txt", "new\n"));

    release();
    EXPECT_EQ(saveFileSafely("doc.txt", "newer\n"), std::error_code());
    expected.erase(".doc.txt.velkor-atWork");
    EXPECT_EQ(folderEntries(), expected);
    for (const std::string& name : others)
        EXPECT_TRUE(holds(name, "not the editor's\n"));
}

#ifdef _WIN32
// The file's marks stay with it: a hidden file stays hidden. (The access control list and the
// alternate data streams go with them where the system replaces the file; Wine has no streams.)
TEST(SafeSave, HiddenAndSystemMarksStay)
{
    TempDir dir;
    for (DWORD marks : {FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM}) {
        SCOPED_TRACE(marks);
        writeFile("doc.txt", "old\n");
        ASSERT_TRUE(SetFileAttributesW(L"doc.txt", marks));

        EXPECT_EQ(saveFileSafely("doc.txt", "new\n"), std::error_code());

        EXPECT_TRUE(holds("doc.txt", "new\n"));
        EXPECT_EQ(GetFileAttributesW(L"doc.txt") & marks, marks);
        EXPECT_EQ(folderEntries(), std::set<std::string>{"doc.txt"});
        SetFileAttributesW(L"doc.txt", FILE_ATTRIBUTE_NORMAL);
        fs::remove("doc.txt");
    }
}

// The read-only mark refuses a save, as it refuses an open for writing.
TEST(SafeSave, ReadOnlyFileIsRefused)
{
    TempDir dir;
    writeFile("doc.txt", "keep me\n");
    ASSERT_TRUE(SetFileAttributesW(L"doc.txt", FILE_ATTRIBUTE_READONLY));

    const std::error_code error = saveFileSafely("doc.txt", "new\n");

    EXPECT_EQ(error, std::error_code(ERROR_ACCESS_DENIED, std::system_category()));
    EXPECT_TRUE(holds("doc.txt", "keep me\n"));
    EXPECT_EQ(folderEntries(), std::set<std::string>{"doc.txt"});
    SetFileAttributesW(L"doc.txt", FILE_ATTRIBUTE_NORMAL);
}
#endif

#ifndef _WIN32

struct stat statOf(const std::string& path, bool followLinks = true)
{
    struct stat info {};
    const int result = followLinks ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
    if (result != 0)
        ADD_FAILURE() << "cannot stat " << path;
    return info;
}

unsigned modeOf(const std::string& path)
{
    return statOf(path).st_mode & 07777;
}

TEST(SafeSave, KeepsPermissionBits)
{
    TempDir dir;
    for (unsigned mode : {0640u, 0755u, 0600u, 0444u, 04750u}) {
        SCOPED_TRACE(std::to_string(mode));
        writeFile("doc.txt", "old\n");
        ASSERT_EQ(::chmod("doc.txt", mode), 0);

        EXPECT_EQ(saveFileSafely("doc.txt", "new\n"), std::error_code());

        EXPECT_TRUE(holds("doc.txt", "new\n"));
        EXPECT_EQ(modeOf("doc.txt"), mode);
        EXPECT_EQ(folderEntries(), std::set<std::string>{"doc.txt"});
    }
}

#ifdef __linux__
// A file whose access control list names another user is written in place: a new file would
// lose the list, and its mode would give the group what the list gives that user.
TEST(SafeSave, FileWithAnAccessListIsWrittenInPlace)
{
    TempDir dir;
    writeFile("doc.txt", "old\n");
    ASSERT_EQ(::chmod("doc.txt", 0640), 0);
    // The kernel's own form of "user::rw- user:1234:rw- group::r-- mask::rw- other::---".
    struct Entry {
        std::uint16_t tag, perm;
        std::uint32_t id;
    };
    struct {
        std::uint32_t version = 2;
        Entry entries[5] = {
            {0x01, 6, ~0u}, {0x02, 6, 1234}, {0x04, 4, ~0u}, {0x10, 6, ~0u}, {0x20, 0, ~0u}};
    } list;
    if (::setxattr("doc.txt", "system.posix_acl_access", &list, sizeof list, 0) != 0)
        GTEST_SKIP() << "this file system takes no access control list: " << std::strerror(errno);
    const ino_t inode = statOf("doc.txt").st_ino;

    EXPECT_EQ(saveFileSafely("doc.txt", "new\n"), std::error_code());

    EXPECT_TRUE(holds("doc.txt", "new\n"));
    EXPECT_EQ(statOf("doc.txt").st_ino, inode);
    EXPECT_GT(::getxattr("doc.txt", "system.posix_acl_access", nullptr, 0), 0);
    EXPECT_EQ(folderEntries(), std::set<std::string>{"doc.txt"});
}
#endif

TEST(SafeSave, KeepsTheOwner)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may give a file to another owner, as the test must first";
    TempDir dir;
    writeFile("owned.txt", "old\n");
    ASSERT_EQ(::chown("owned.txt", 1234, 5678), 0);
    ASSERT_EQ(::chmod("owned.txt", 02750), 0);

    EXPECT_EQ(saveFileSafely("owned.txt", "new\n"), std::error_code());

    EXPECT_TRUE(holds("owned.txt", "new\n"));
    EXPECT_EQ(statOf("owned.txt").st_uid, 1234u);
    EXPECT_EQ(statOf("owned.txt").st_gid, 5678u);
    EXPECT_EQ(modeOf("owned.txt"), 02750u) << "set-group-ID outlives the change of owner";
}

// Root may write any file; a user may save files in a folder it may write, and must not save
// one it may not write. Another user's file keeps its owner, and its group.
TEST(SafeSave, AsAUserWhoIsNotRoot)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may become another user, as the test must";
    TempDir dir;
    constexpr uid_t kUser = 65534;
    constexpr gid_t kGroup = 5678;
    fs::create_directory("shared");
    ASSERT_EQ(::chmod("shared", 0777), 0);
    writeFile("shared/read-only.txt", "keep me\n");
    ASSERT_EQ(::chown("shared/read-only.txt", kUser, kUser), 0);
    ASSERT_EQ(::chmod("shared/read-only.txt", 0444), 0);
    writeFile("shared/group.txt", "old\n");
    ASSERT_EQ(::chown("shared/group.txt", 0, kGroup), 0);
    ASSERT_EQ(::chmod("shared/group.txt", 0664), 0);

    const int code = exitCodeInAChild([] {
        const gid_t groups[] = {kGroup};
        if (::setgroups(1, groups) != 0 || ::setgid(kUser) != 0 || ::setuid(kUser) != 0)
            return 10;
        if (saveFileSafely("shared/read-only.txt", "new\n") != errorOf(EACCES))
            return 11;
        return saveFileSafely("shared/group.txt", "new\n") ? 12 : 0;
    });
    EXPECT_EQ(code, 0) << "10: could not become the user, 11: the read-only file was not "
                          "refused, 12: the other save failed, 128 and more: a signal";

    EXPECT_TRUE(holds("shared/read-only.txt", "keep me\n"));
    EXPECT_TRUE(holds("shared/group.txt", "new\n"));
    EXPECT_EQ(statOf("shared/group.txt").st_uid, 0u);
    EXPECT_EQ(statOf("shared/group.txt").st_gid, kGroup);
    EXPECT_EQ(modeOf("shared/group.txt"), 0664u);
    EXPECT_EQ(folderEntries("shared"), (std::set<std::string>{"group.txt", "read-only.txt"}));
}

#ifdef __linux__
// The value of the extended attribute `name` of the file at `path`; none where it has none.
std::optional<std::string> attributeOf(const std::string& path, const char* name)
{
    char value[256];
    const ssize_t size = ::getxattr(path.c_str(), name, value, sizeof value);
    if (size < 0)
        return std::nullopt;
    return std::string(value, static_cast<std::size_t>(size));
}

// A file's extended attributes go with it to the new file that replaces it: the user's own, and
// those only root may set where the save is root's. Each file system the test can reach: the
// working folder's and, where the test may mount one, a tmpfs.
TEST(SafeSave, ExtendedAttributesStayWithTheFile)
{
    TempDir dir;
    std::optional<ScratchMount> disk;
    std::vector<std::string> folders = {"."};
    if (::geteuid() == 0) {
        disk.emplace(ScratchMount::tmpfs("tmpfs", 1 << 20));
        if (disk->mounted())
            folders.push_back("tmpfs");
    }
    std::vector<std::pair<const char*, std::string>> attributes = {
        {"user.tag", "important"}, {"user.xdg.origin.url", "https://example.org/a.txt"}};
    if (::geteuid() == 0) {
        attributes.push_back({"trusted.backup", "mark\0ed"s});
        attributes.push_back({"security.velkor-test", "label"});
    }
    for (const std::string& folder : folders) {
        SCOPED_TRACE(folder);
        const std::string path = folder + "/doc.txt";
        writeFile(path, "old\n");
        bool given = true;
        for (const auto& [name, value] : attributes)
            given = given && ::setxattr(path.c_str(), name, value.data(), value.size(), 0) == 0;
        if (!given) {
            std::cout << "skipped in " << folder
                      << ": the file system takes no such attribute: " << std::strerror(errno)
                      << std::endl;
            continue;
        }
        const ino_t inode = statOf(path).st_ino;

        EXPECT_EQ(saveFileSafely(path, "new\n"), std::error_code());

        EXPECT_TRUE(holds(path, "new\n"));
        EXPECT_NE(statOf(path).st_ino, inode) << "replaced, not written in place";
        for (const auto& [name, value] : attributes)
            EXPECT_EQ(attributeOf(path, name), value) << name;
        EXPECT_EQ(folderEntries(folder).count("doc.txt"), 1u);
        EXPECT_EQ(folderEntries(folder).size(),
                  folder == "." ? 1u + (disk && disk->mounted()) : 1u);
    }
}

// What a new file would lose, because the user may not give it to the new file, is kept by a
// write in place: the owner of another user's file in the user's own folder or in a sticky one
// (which would not even let the user rename over it), a group the user is not in, an attribute
// only root may set. Where all can be given, the file is replaced. The saves run as a second
// user, in a child of their own.
TEST(SafeSave, WhatTheUserCannotGiveANewFileIsKeptByAWriteInPlace)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may become another user and give it files, as the test must";
    TempDir dir;
    constexpr uid_t kUser = 65534;
    constexpr gid_t kOtherGroup = 5678;
    struct Case {
        const char* name;
        std::string path;
        uid_t owner;
        gid_t group;
        const char* attribute; // set by root before the save, if any
        bool inPlace;
    };
    const std::vector<Case> cases = {
        {"another user's file in the user's folder", "mine/root.txt", 0, 0, nullptr, true},
        {"another user's file in a sticky folder", "sticky/root.txt", 0, 0, nullptr, true},
        {"the user's file of a group the user is not in", "mine/group.txt", kUser, kOtherGroup,
         nullptr, true},
        {"the user's file with an attribute only root sets", "mine/labelled.txt", kUser, kUser,
         "security.velkor-test", true},
        {"the user's own file with an attribute of its own", "mine/tagged.txt", kUser, kUser,
         "user.tag", false},
    };
    fs::create_directory("mine");
    ASSERT_EQ(::chown("mine", kUser, kUser), 0);
    fs::create_directory("sticky");
    ASSERT_EQ(::chmod("sticky", 01777), 0);
    std::vector<ino_t> inodes;
    for (const Case& c : cases) {
        writeFile(c.path, "old\n");
        ASSERT_EQ(::chown(c.path.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(::chmod(c.path.c_str(), 0666), 0);
        if (c.attribute && ::setxattr(c.path.c_str(), c.attribute, "kept", 4, 0) != 0)
            GTEST_SKIP() << "the file system takes no " << c.attribute << ": "
                         << std::strerror(errno);
        inodes.push_back(statOf(c.path).st_ino);
    }

    const int code = exitCodeInAChild([&cases] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kUser) != 0 || ::setuid(kUser) != 0)
            return 10;
        for (std::size_t i = 0; i < cases.size(); ++i)
            if (saveFileSafely(cases[i].path, "new\n"))
                return 20 + static_cast<int>(i);
        return 0;
    });
    ASSERT_EQ(code, 0) << "10: could not become the user, 20 + i: case i's save failed, 128 "
                          "and more: a signal";

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(holds(c.path, "new\n"));
        const struct stat info = statOf(c.path);
        EXPECT_EQ(info.st_ino == inodes[i], c.inPlace);
        EXPECT_EQ(info.st_uid, c.owner);
        EXPECT_EQ(info.st_gid, c.group);
        EXPECT_EQ(info.st_mode & 07777, 0666u);
        if (c.attribute) {
            EXPECT_EQ(attributeOf(c.path, c.attribute), "kept"s);
        }
    }
    EXPECT_EQ(folderEntries("mine"),
              (std::set<std::string>{"root.txt", "group.txt", "labelled.txt", "tagged.txt"}));
    EXPECT_EQ(folderEntries("sticky"), std::set<std::string>{"root.txt"});
}

// A working folder removed while the editor runs takes no file, and the save says so.
TEST(SafeSave, FolderThatHasGoneIsNamedAsGone)
{
    TempDir dir;
    fs::create_directory("gone");
    fs::current_path("gone");
    fs::remove("../gone");
    const std::error_code error = saveFileSafely("doc.txt", "new\n");
    fs::current_path(dir.path());
    EXPECT_EQ(error, make_error_code(StreamError::folderGone));
    EXPECT_EQ(error.message(), "the folder has gone");
}
#endif

// Or, for the owner alone, 0600 whatever the umask; a file there already keeps its own mode.
TEST(SafeSave, NewFileTakesThePermissionsOfAPlainCreate)
{
    TempDir dir;
    for (const bool ownerOnly : {false, true}) {
        for (mode_t mask : {022u, 027u, 077u, 0u}) {
            SCOPED_TRACE(std::to_string(mask) + (ownerOnly ? ", for the owner alone" : ""));
            const mode_t previous = ::umask(mask);
            const std::error_code error = saveFileSafely("new.txt", "new\n", nullptr, ownerOnly);
            ::umask(previous);

            EXPECT_EQ(error, std::error_code());
            EXPECT_EQ(modeOf("new.txt"), ownerOnly ? 0600u : 0666u & ~mask);
            fs::remove("new.txt");
        }
    }
    writeFile("old.txt", "old\n");
    ASSERT_EQ(::chmod("old.txt", 0644), 0);
    EXPECT_EQ(saveFileSafely("old.txt", "new\n", nullptr, true), std::error_code());
    EXPECT_EQ(modeOf("old.txt"), 0644u);
}

TEST(SafeSave, SymbolicLinksStayAndTheirTargetIsReplaced)
{
    TempDir dir;
    const std::string top = fs::current_path().string();
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links; // name, what it says
        std::string target;                                     // where the bytes end up
        bool targetExists;
    };
    const std::vector<Case> cases = {
        {"a link beside its file", {{"doc.txt", "real.txt"}}, "real.txt", true},
        {"a relative link into a subfolder", {{"doc.txt", "sub/real.txt"}}, "sub/real.txt", true},
        {"an absolute link into another folder",
         {{"doc.txt", top + "/other/real.txt"}},
         "other/real.txt",
         true},
        {"a link in a subfolder, relative to it",
         {{"doc.txt", "sub/link.txt"}, {"sub/link.txt", "../other/real.txt"}},
         "other/real.txt",
         true},
        {"a chain of links",
         {{"doc.txt", "middle.txt"}, {"middle.txt", "sub/real.txt"}},
         "sub/real.txt",
         true},
        {"a link to no file yet", {{"doc.txt", "sub/new.txt"}}, "sub/new.txt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directory("sub");
        fs::create_directory("other");
        if (c.targetExists) {
            writeFile(c.target, "old\n");
            ASSERT_EQ(::chmod(c.target.c_str(), 0640), 0);
        }
        for (const auto& [link, says] : c.links)
            fs::create_symlink(says, link);
        const auto before = std::vector<std::set<std::string>>{
            folderEntries(), folderEntries("sub"), folderEntries("other")};

        EXPECT_EQ(saveFileSafely("doc.txt", "new\n"), std::error_code());

        EXPECT_TRUE(holds(c.target, "new\n"));
        for (const auto& [link, says] : c.links) {
            EXPECT_TRUE(fs::is_symlink(link)) << link;
            EXPECT_EQ(fs::read_symlink(link).string(), says);
        }
        if (c.targetExists) {
            EXPECT_EQ(modeOf(c.target), 0640u);
            EXPECT_EQ((std::vector<std::set<std::string>>{folderEntries(), folderEntries("sub"),
                                                          folderEntries("other")}),
                      before);
        }
        for (const std::string& name : folderEntries())
            fs::remove_all(name);
    }
}

TEST(SafeSave, DevicesAndPipesAreWrittenNotReplaced)
{
    TempDir dir;
    const std::error_code full = saveFileSafely("/dev/full", "payload\n");
    EXPECT_EQ(full, errorOf(ENOSPC));
    EXPECT_EQ(full.message(), "No space left on device");
    EXPECT_EQ(saveFileSafely("/dev/null", document(100000)), std::error_code());
    EXPECT_TRUE(S_ISCHR(statOf("/dev/null", false).st_mode));
    EXPECT_TRUE(S_ISCHR(statOf("/dev/full", false).st_mode));

    // A pipe nobody reads fails at once rather than wait for a reader; one that is read takes
    // all the bytes, however many times its buffer fills.
    ASSERT_EQ(::mkfifo("pipe", 0600), 0);
    EXPECT_EQ(saveFileSafely("pipe", "unread\n"), errorOf(ENXIO));
    const int readEnd = ::open("pipe", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(readEnd, 0);
    ASSERT_EQ(::fcntl(readEnd, F_SETFL, 0), 0);
    // Held open until the save is done, so that the reader cannot meet the end of the stream
    // before the save opens the pipe.
    const int holdOpen = ::open("pipe", O_WRONLY | O_NONBLOCK);
    ASSERT_GE(holdOpen, 0);
    const std::string sent = document(200000);
    std::string received;
    std::thread reader([readEnd, &received] {
        char chunk[4096];
        ssize_t got = 0;
        while ((got = ::read(readEnd, chunk, sizeof chunk)) > 0)
            received.append(chunk, static_cast<std::size_t>(got));
        ::close(readEnd);
    });
    EXPECT_EQ(saveFileSafely("pipe", sent), std::error_code());
    ::close(holdOpen);
    reader.join();
    EXPECT_EQ(received, sent);
    EXPECT_TRUE(S_ISFIFO(statOf("pipe", false).st_mode));
    EXPECT_EQ(folderEntries(), std::set<std::string>{"pipe"});

#ifdef __linux__
    // A /proc link's text ("pipe:[N]") is no path, though the kernel opens it.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const std::string procLink = "/proc/self/fd/" + std::to_string(ends[1]);
    EXPECT_EQ(saveFileSafely(procLink, "through /proc\n"), std::error_code());
    ::close(ends[1]);
    char got[64] = {};
    EXPECT_EQ(::read(ends[0], got, sizeof got), 14);
    EXPECT_EQ(std::string(got), "through /proc\n");
    ::close(ends[0]);
    EXPECT_EQ(folderEntries(), std::set<std::string>{"pipe"});
#endif
}

// A pipe whose reader stops reading holds up a save about a second at most: then it fails in
// words of its own, and the reader has what was sent before.
TEST(SafeSave, PipeWhoseReaderStopsReadingFailsSoon)
{
    TempDir dir;
    ASSERT_EQ(::mkfifo("pipe", 0600), 0);
    const int readEnd = ::open("pipe", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(readEnd, 0);
    const std::string sent = document(std::size_t{1} << 20); // far more than a pipe holds
    std::error_code error;
    {
        const Watchdog watchdog;
        error = saveFileSafely("pipe", sent);
    }
    EXPECT_EQ(error, make_error_code(StreamError::noReader));
    EXPECT_EQ(error.message(), "no program is reading it");
    std::string received(sent.size(), '\0');
    const ssize_t got = ::read(readEnd, &received[0], received.size());
    ASSERT_GT(got, 0);
    received.resize(static_cast<std::size_t>(got));
    EXPECT_EQ(received, sent.substr(0, received.size()));
    ::close(readEnd);
    EXPECT_EQ(folderEntries(), std::set<std::string>{"pipe"});
}

// A save killed at any moment leaves the file with either its old bytes or its new ones, and at
// worst its own hidden temporary file beside it, which the next save removes.
TEST(SafeSave, KilledSaveLeavesTheOldOrTheNewBytes)
{
    TempDir dir;
    const std::string first = document(std::size_t{4} << 20, 'a');
    const std::string second = document(std::size_t{4} << 20, 'b');
    writeFile("doc.txt", first);
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> delay(0, 40);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        int started[2];
        ASSERT_EQ(::pipe(started), 0);
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(started[0]);
            ::close(started[1]); // the parent's read returns: saving starts now
            for (int i = 0;; ++i)
                saveFileSafely("doc.txt", i % 2 ? first : second);
        }
        ::close(started[1]);
        char ignored;
        EXPECT_EQ(::read(started[0], &ignored, 1), 0);
        ::close(started[0]);
        std::this_thread::sleep_for(std::chrono::milliseconds(delay(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);

        const std::string now = readFile("doc.txt");
        EXPECT_TRUE(now == first || now == second)
            << "the file holds " << now.size() << " bytes of neither";
        for (const std::string& name : folderEntries()) {
            if (name == "doc.txt")
                continue;
            EXPECT_EQ(name.rfind(".doc.txt.velkor-", 0), 0u) << name;
            EXPECT_EQ(name.size(), std::string(".doc.txt.velkor-XXXXXX").size()) << name;
        }
    }
    // What the killed saves left, the next save removes.
    EXPECT_EQ(saveFileSafely("doc.txt", first), std::error_code());
    EXPECT_EQ(folderEntries(), std::set<std::string>{"doc.txt"});
}

#endif // !_WIN32

#if defined(__linux__) && (defined(__x86_64__) || defined(__aarch64__))

// A save in a child process that a seccomp filter stops, alive, at the first of `stopAt` (system
// call numbers): the trap's handler tells the parent and waits there to be killed. With
// `noUnnamedFiles`, opens that ask for a file with no name fail as on a file system without them.
class SaveStoppedAtACall {
public:
    SaveStoppedAtACall(const std::vector<long>& stopAt, bool noUnnamedFiles,
                       const std::string& path, const std::string& bytes)
    {
        int told[2];
        if (::pipe(told) != 0)
            return;
        std::fflush(nullptr);
        child = ::fork();
        if (child == 0) {
            ::close(told[0]);
            trapped = told[1];
            stopInTheChild(stopAt, noUnnamedFiles);
            ::_exit(saveFileSafely(path, bytes) ? 1 : 0);
        }
        ::close(told[1]);
        char word = 0;
        stopped = child > 0 && ::read(told[0], &word, 1) == 1;
        ::close(told[0]);
    }
    ~SaveStoppedAtACall()
    {
        kill();
    }

    // Whether the save stopped at one of the calls (rather than end without making one).
    bool atTheCall() const
    {
        return stopped;
    }
    void kill()
    {
        if (child <= 0)
            return;
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        child = -1;
    }

private:
    static void stopHere(int)
    {
        const char word = 's';
        (void)!::write(trapped, &word, 1);
        for (;;)
            ::pause();
    }

    static void stopInTheChild(const std::vector<long>& stopAt, bool noUnnamedFiles)
    {
        struct sigaction action {};
        action.sa_handler = stopHere;
        ::sigaction(SIGSYS, &action, nullptr);
#if defined(__x86_64__)
        constexpr std::uint32_t kArch = AUDIT_ARCH_X86_64;
#else
        constexpr std::uint32_t kArch = AUDIT_ARCH_AARCH64;
#endif
        const auto field = [](std::size_t offset) {
            return sock_filter{BPF_LD | BPF_W | BPF_ABS, 0, 0, static_cast<std::uint32_t>(offset)};
        };
        std::vector<sock_filter> program = {
            field(offsetof(seccomp_data, arch)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        for (const long call : stopAt) {
            program.push_back(field(offsetof(seccomp_data, nr)));
            program.push_back(
                BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(call), 0, 1));
            program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP));
        }
        if (noUnnamedFiles) {
            // openat(dirfd, path, flags, mode): the flags are its third argument.
            constexpr std::uint32_t kUnnamed = O_TMPFILE & ~O_DIRECTORY;
            program.push_back(field(offsetof(seccomp_data, nr)));
            program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat, 0, 3));
            program.push_back(field(offsetof(seccomp_data, args[2])));
            program.push_back(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kUnnamed, 0, 1));
            program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP));
        }
        program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
        const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
            ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0)
            ::_exit(10);
    }

    static inline int trapped = -1;
    pid_t child = -1;
    bool stopped = false;
};

std::vector<long> renames()
{
    return {
#ifdef SYS_rename
        SYS_rename,
#endif
        SYS_renameat, SYS_renameat2};
}

std::vector<long> namings()
{
    std::vector<long> calls = renames();
#ifdef SYS_link
    calls.push_back(SYS_link);
#endif
    calls.push_back(SYS_linkat);
    return calls;
}

// A save killed before it gives its file a name leaves nothing behind; one killed after that,
// at its rename, leaves a temporary file that the next save removes, though not while its writer
// lives. A file system without unnamed files gives the temporary file a name from the start.
TEST(SafeSave, KilledSaveLeavesNothingOnceItsWriterHasGone)
{
    TempDir dir;
    struct Case {
        const char* name;
        std::vector<long> stopAt;
        bool noUnnamedFiles;
        bool leftover; // whether the killed save left a named file
    };
    const std::vector<Case> cases = {
        {"killed before the new file has a name", namings(), false, false},
        {"killed at the rename, with the file named just before", renames(), false, true},
        {"killed at the rename, on a file system without unnamed files", renames(), true, true},
    };
    const std::string old = document(3 << 20, 'o');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile("doc.txt", old);
        SaveStoppedAtACall save(c.stopAt, c.noUnnamedFiles, "doc.txt", document(3 << 20, 'n'));
        ASSERT_TRUE(save.atTheCall())
            << "the save made none of the calls, or the filter was refused";
        std::set<std::string> left = folderEntries();
        left.erase("doc.txt");
        ASSERT_EQ(left.size(), c.leftover ? 1u : 0u);
        for (const std::string& name : left)
            EXPECT_EQ(name.rfind(".doc.txt.velkor-", 0), 0u) << name;

        // Its writer lives: another save keeps what it has made.
        EXPECT_EQ(saveFileSafely("doc.txt", "by another save\n"), std::error_code());
        std::set<std::string> expected = left;
        expected.insert("doc.txt");
        EXPECT_EQ(folderEntries(), expected);

        save.kill();
        EXPECT_EQ(folderEntries(), expected);
        EXPECT_TRUE(holds("doc.txt", "by another save\n"));
        EXPECT_EQ(saveFileSafely("doc.txt", old), std::error_code());
        EXPECT_EQ(folderEntries(), std::set<std::string>{"doc.txt"});
        EXPECT_TRUE(holds("doc.txt", old));
    }
}

#endif

#ifdef __linux__

// 64 KiB in all, and no more than 16 files and folders.
ScratchMount smallDisk()
{
    return ScratchMount::tmpfs("disk", 64 << 10, 16);
}

// 16000 bytes over 4000 on a disk with two pages free, where a save that truncates first leaves
// 12288 bytes of the new text. A file of one name whose folder takes a new file gets a new one;
// the others are written in place, after the room for all of it is reserved.
TEST(SafeSave, FullDiskKeepsTheOldBytesWhole)
{
    TempDir dir;
    enum Kind { OneName, HardLinked, FolderTakesNoFile };
    const std::vector<std::pair<const char*, Kind>> cases = {
        {"a file of one name", OneName},
        {"a hard-linked file", HardLinked},
        {"a folder that takes no new file", FolderTakesNoFile},
    };
    for (const auto& [name, kind] : cases) {
        SCOPED_TRACE(name);
        ScratchMount disk = smallDisk();
        if (!disk.mounted())
            GTEST_SKIP() << disk.whyNot();
        const std::string old = document(4000);
        writeFile("disk/doc.txt", old);
        if (kind == HardLinked)
            fs::create_hard_link("disk/doc.txt", "disk/other.txt");
        disk.fill(2 * 4096);
        if (kind == FolderTakesNoFile)
            disk.useUpInodes();
        const std::set<std::string> before = folderEntries("disk");

        const std::error_code error = saveFileSafely("disk/doc.txt", document(16000, 'n'));

        EXPECT_EQ(error, errorOf(ENOSPC));
        EXPECT_EQ(error.message(), "No space left on device");
        EXPECT_TRUE(holds("disk/doc.txt", old));
        if (kind == HardLinked) {
            EXPECT_TRUE(holds("disk/other.txt", old));
        }
        EXPECT_EQ(folderEntries("disk"), before) << "no temporary file stays behind";
    }
}

TEST(SafeSave, WritesInPlaceWhereTheFileCannotBeReplaced)
{
    TempDir dir;
    for (bool mountedOver : {false, true}) {
        SCOPED_TRACE(mountedOver ? "a file mounted over another, as in a container"
                                 : "a folder that takes no new file");
        ScratchMount disk = smallDisk();
        if (!disk.mounted())
            GTEST_SKIP() << disk.whyNot();
        writeFile("disk/doc.txt", document(6000));
        std::optional<ScratchMount> over;
        if (mountedOver) {
            writeFile("shown.txt", document(6000));
            over.emplace(ScratchMount::bind("shown.txt", "disk/doc.txt"));
            if (!over->mounted())
                GTEST_SKIP() << over->whyNot();
        } else {
            disk.useUpInodes();
        }
        const ino_t inode = statOf("disk/doc.txt").st_ino;
        const std::set<std::string> before = folderEntries("disk");

        for (const std::string& bytes : {document(9000, 'n'), "short\n"s}) {
            EXPECT_EQ(saveFileSafely("disk/doc.txt", bytes), std::error_code());
            EXPECT_TRUE(holds("disk/doc.txt", bytes));
            EXPECT_EQ(statOf("disk/doc.txt").st_ino, inode);
            EXPECT_EQ(folderEntries("disk"), before);
        }
        if (mountedOver) {
            over.reset();
            EXPECT_TRUE(holds("shown.txt", "short\n"));
            EXPECT_TRUE(holds("disk/doc.txt", document(6000)));
        }
    }
}

#endif // __linux__

// A save that shows its progress counts the bytes it writes; one cancelled before it begins
// leaves the old file whole and nothing beside it, whether it would replace the file, make a new
// one or write in place.
TEST(SafeSave, ProgressCountsTheBytesAndACancelLeavesTheOldFile)
{
    TempDir dir;
    const std::string bytes = document(2 * FileProgress::kSlice + 5);
    writeFile("doc.txt", "old\n");
    FileProgress progress;
    EXPECT_EQ(saveFileSafely("doc.txt", bytes, &progress), std::error_code());
    EXPECT_TRUE(holds("doc.txt", bytes));
    EXPECT_EQ(progress.text(), "16.0 of 16.0 MiB");

    writeFile("doc.txt", "old\n");
    writeFile("linked.txt", "old link\n");
    fs::create_hard_link("linked.txt", "link.txt");
    const std::set<std::string> before = folderEntries();
    for (const char* file : {"doc.txt", "new.txt", "linked.txt"}) {
        SCOPED_TRACE(file);
        FileProgress cancelled;
        cancelled.cancel();
        EXPECT_EQ(saveFileSafely(file, bytes, &cancelled),
                  std::make_error_code(std::errc::operation_canceled));
        EXPECT_EQ(folderEntries(), before);
    }
    EXPECT_TRUE(holds("doc.txt", "old\n"));
    EXPECT_TRUE(holds("linked.txt", "old link\n"));
}

} // namespace
