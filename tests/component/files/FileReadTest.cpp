// Whole-file reads from pipes and devices: they never wait on another program.

#include "FileRead.h"
#include "FileProgress.h"
#include "ImGuiHarness.h"
#include "SystemIo.h"
#ifndef _WIN32
#include "PipeWriter.h"
#endif
#ifdef __linux__
#include "MemoryCgroup.h"
#endif

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#endif

#include <chrono>
#include <cstdint>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

const std::error_code kNoWriter = make_error_code(StreamError::noWriter);

// Numbered lines, so that a lost or moved piece shows.
std::string lines(std::size_t size)
{
    std::string text;
    for (int line = 1; text.size() < size; ++line)
        text += "line " + std::to_string(line) + " sent through the pipe\n";
    text.resize(size);
    return text;
}

// A path whose bytes are not UTF-8 (a character cut short) names no file the editor can read; on
// Windows it cannot even be put to the system.
TEST(FileRead, PathThatIsNotUtf8Fails)
{
    TempDir dir;
    std::string text = "kept";
    EXPECT_NE(readWholeFile("cut\xe6\x97.txt", text), std::error_code());
    EXPECT_EQ(text, "kept");
}

#ifndef _WIN32

enum class WriterEnd { staysSilent, closes, closedBeforeTheLoad };

// What is at the other end of the pipe: no program, or one that sends these pieces.
struct PipeCase {
    const char* name;
    bool writer;
    std::vector<std::string> pieces;
    WriterEnd end;
    std::error_code error;
    std::string bytes; // what the load gives; on failure the text stays "kept"
};

TEST(FileRead, PipesNeverMakeTheLoadWait)
{
    TempDir dir;
    const std::string big = lines(200000);
    const std::vector<PipeCase> cases = {
        {"no program has it open for writing", false, {}, WriterEnd::closes, kNoWriter, "kept"},
        {"a writer that stays silent", true, {}, WriterEnd::staysSilent, kNoWriter, "kept"},
        {"a writer that sends a line, then stays silent",
         true,
         {"partial\n"},
         WriterEnd::staysSilent,
         kNoWriter,
         "kept"},
        {"a writer that closed before the load, leaving nothing",
         true,
         {},
         WriterEnd::closedBeforeTheLoad,
         kNoWriter,
         "kept"},
        {"a writer that closed before the load, leaving a line",
         true,
         {"left\n"},
         WriterEnd::closedBeforeTheLoad,
         {},
         "left\n"},
        {"a writer that sends in pieces with pauses, then closes",
         true,
         {"first\n", "second\n", "third\n"},
         WriterEnd::closes,
         {},
         "first\nsecond\nthird\n"},
        {"a writer that sends more than the pipe holds", true, {big}, WriterEnd::closes, {}, big},
    };
    for (const PipeCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<PipeWriter> sending;
        if (c.writer) {
            sending = std::make_unique<PipeWriter>("pipe");
            ASSERT_TRUE(sending->opened());
            sending->send(c.pieces, 300ms, c.end == WriterEnd::staysSilent);
            if (c.end == WriterEnd::closedBeforeTheLoad)
                sending->finish();
        } else {
            ASSERT_EQ(::mkfifo("pipe", 0600), 0);
        }

        std::string text = "kept";
        const Watchdog watchdog;
        EXPECT_EQ(readWholeFile("pipe", text), c.error);
        EXPECT_EQ(text, c.bytes);
        sending.reset();
        ::unlink("pipe");
    }
}

// A terminal's reads wait for someone to type.
TEST(FileRead, TerminalNobodyTypesIntoFails)
{
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(::grantpt(terminal), 0);
    ASSERT_EQ(::unlockpt(terminal), 0);
    std::string text = "kept";
    const Watchdog watchdog;
    EXPECT_EQ(readWholeFile(::ptsname(terminal), text), kNoWriter);
    EXPECT_EQ(text, "kept");
    ::close(terminal);
}

#ifdef __linux__
// What tells no size of its own is read to a bound of its own, far below the memory a load may
// use: a device that never ends fails as soon as the bound is passed, having held little more
// than the bound; a /proc file or a pipe that ends sooner loads whole.
TEST(FileRead, UnsizedFilesAreReadToABound)
{
    TempDir dir;
    ASSERT_EQ(::symlink("/dev/zero", "zero-link"), 0);
    const std::string pipeBytes = lines(3 << 20);
    const std::error_code endless = make_error_code(StreamError::endless);
    EXPECT_EQ(endless.message(), "it does not end within 64 MiB");
    struct Case {
        const char* name;
        std::string path;
        std::error_code error;
        std::string pipeSends; // through a pipe of the test's own, when not empty
    };
    const std::vector<Case> cases = {
        {"/dev/zero", "/dev/zero", endless, ""},
        {"/dev/urandom", "/dev/urandom", endless, ""},
        {"a link to /dev/zero", "zero-link", endless, ""},
        {"a /proc file that ends", "/proc/self/status", {}, ""},
        {"a pipe that ends", "pipe", {}, pipeBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<PipeWriter> sending;
        if (!c.pipeSends.empty()) {
            sending = std::make_unique<PipeWriter>(c.path);
            ASSERT_TRUE(sending->opened());
            sending->send({c.pipeSends}, 0ms, false);
        }
        // The peak resident memory starts again from what is resident now.
        writeFile("/proc/self/clear_refs", "5");
        const std::uintmax_t before = statusBytes("VmRSS:");
        std::string text = "kept";
        std::error_code error;
        {
            const Watchdog watchdog;
            error = readWholeFile(c.path, text);
        }
        const std::uintmax_t peak = statusBytes("VmHWM:");
        std::cout << c.name << ": peak " << (peak - before) / 1024 << " KiB above the start"
                  << std::endl;

        EXPECT_EQ(error, c.error) << error.message();
        if (c.error)
            EXPECT_EQ(text, "kept");
        else if (!c.pipeSends.empty())
            EXPECT_EQ(text, c.pipeSends);
        else
            EXPECT_EQ(text.compare(0, 5, "Name:"), 0) << text;
#if !defined(__SANITIZE_ADDRESS__) // its quarantine keeps the storage the read let go
        EXPECT_LT(peak - before, kMostOfAnUnsizedFile + (std::uintmax_t{32} << 20));
#endif
        sending.reset();
        ::unlink("pipe");
    }
}
#endif

#else // _WIN32

// A named pipe served by a thread of the test: it waits for the reader to connect, sends
// `pieces`, and then closes its end unless it stays silent.
class PipeServer {
public:
    PipeServer(const std::string& name, std::vector<std::string> pieces, bool thenSilent)
        : pipe(CreateNamedPipeA(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                1 << 16, 1 << 16, 0, nullptr))
    {
        server = std::thread([this, pieces = std::move(pieces), thenSilent] {
            if (!ConnectNamedPipe(pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED)
                return;
            for (const std::string& piece : pieces) {
                DWORD written = 0;
                WriteFile(pipe, piece.data(), static_cast<DWORD>(piece.size()), &written, nullptr);
                Sleep(300);
            }
            if (thenSilent)
                return;
            FlushFileBuffers(pipe); // until the reader has taken it all
            CloseHandle(pipe);
            pipe = INVALID_HANDLE_VALUE;
        });
    }
    ~PipeServer()
    {
        server.join();
        if (pipe != INVALID_HANDLE_VALUE)
            CloseHandle(pipe);
    }

private:
    HANDLE pipe;
    std::thread server;
};

TEST(FileRead, NamedPipesNeverMakeTheLoadWait)
{
    const std::string name = "\\\\.\\pipe\\velkor-test-" + std::to_string(GetCurrentProcessId());
    const std::string big = lines(200000);
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        bool thenSilent;
        std::error_code error;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"a server that stays silent", {}, true, kNoWriter, "kept"},
        {"a server that sends a line, then stays silent", {"partial\n"}, true, kNoWriter, "kept"},
        {"a server that sends in pieces, then closes",
         {"first\n", "second\n"},
         false,
         {},
         "first\nsecond\n"},
        {"a server that sends more than the pipe holds", {big}, false, {}, big},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = "kept";
        std::error_code error;
        {
            const PipeServer server(name, c.pieces, c.thenSilent);
            error = readWholeFile(name, text);
        }
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(text, c.bytes);
    }
}

#endif

// The line a long read or write shows, in the unit of the larger of its two amounts.
TEST(FileProgress, SaysHowFarInTheUnitOfTheLarger)
{
    struct Case {
        std::uint64_t done;
        std::uint64_t total;
        const char* text;
    };
    constexpr std::uint64_t KiB = 1024;
    constexpr std::uint64_t GiB = KiB * KiB * KiB;
    const Case cases[] = {
        {0, 0, "0 bytes"},
        {500, 1000, "500 of 1000 bytes"},
        {1023, 0, "1023 bytes"},
        {1024, 0, "1.0 KiB"},
        {1536, 4096, "1.5 of 4.0 KiB"},
        {0, 64 * KiB * KiB, "0.0 of 64.0 MiB"},
        {12 * KiB * KiB, 0, "12.0 MiB"},
        {GiB * 12 / 10, 4 * GiB, "1.2 of 4.0 GiB"},
        // A stream that grew past the size it first told.
        {3 * GiB, 2 * GiB, "3.0 of 2.0 GiB"},
    };
    for (const Case& c : cases) {
        FileProgress progress;
        progress.setTotal(c.total);
        progress.setDone(c.done);
        EXPECT_EQ(progress.text(), c.text);
    }
}

// A read that shows its progress counts its bytes as they come, and a cancel ends it at once,
// the bytes it was given left as they were.
TEST(FileRead, ProgressCountsTheBytesAndACancelEndsTheRead)
{
    TempDir dir;
    const std::string bytes = lines(3 * FileProgress::kSlice + 100);
    writeFile("doc.txt", bytes);
    FileProgress progress;
    std::string text;
    EXPECT_EQ(readWholeFile("doc.txt", text, &progress), std::error_code());
    EXPECT_EQ(text, bytes);
    EXPECT_EQ(progress.text(), "24.0 of 24.0 MiB");

    FileProgress cancelled;
    cancelled.cancel();
    text = "kept";
    EXPECT_EQ(readWholeFile("doc.txt", text, &cancelled),
              std::make_error_code(std::errc::operation_canceled));
    EXPECT_EQ(text, "kept");
}

#ifndef _WIN32
// Cancelled while it waits for a pipe's next bytes: it ends once they come, with nothing taken.
TEST(FileRead, CancelWhileAPipeIsReadEndsTheRead)
{
    TempDir dir;
    PipeWriter writer("pipe");
    ASSERT_TRUE(writer.opened());
    writer.send({"first\n", "second\n", "third\n"}, 500ms);
    FileProgress progress;
    std::string text = "kept";
    std::error_code error;
    std::thread reader([&] { error = readWholeFile("pipe", text, &progress); });
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (progress.text() != "6 bytes" && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(1ms);
    progress.cancel();
    reader.join();
    writer.finish();
    EXPECT_EQ(error, std::make_error_code(std::errc::operation_canceled));
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(progress.text(), "13 bytes") << "it stopped after the next bytes";
}
#endif

} // namespace
