// Console lines into real pipes, a named pipe and a full device: each line whole or not at all.

#include "ConsoleBuffer.h"
#include "ImGuiHarness.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <ostream>
#include <sstream>
#include <string>

namespace {

// What the console gets for `text` on this platform: text mode makes line ends CRLF on Windows.
std::string consoleBytes(std::string text)
{
#ifdef _WIN32
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2))
        text.insert(at, 1, '\r');
#endif
    return text;
}

void closeFd(int& fd)
{
    if (fd < 0)
        return;
#ifdef _WIN32
    _close(fd);
#else
    close(fd);
#endif
    fd = -1;
}

// A pipe whose writing end is in the console's mode (text on Windows) and whose reading end
// takes the bytes as they are.
class Pipe {
public:
    Pipe()
    {
        int fds[2] = {-1, -1};
#ifdef _WIN32
        if (_pipe(fds, 1 << 16, _O_BINARY) == 0)
            _setmode(fds[1], _O_TEXT);
#else
        if (pipe(fds) == 0)
            fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
#endif
        reader = fds[0];
        writer = fds[1];
    }
    ~Pipe()
    {
        closeFd(reader);
        closeFd(writer);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    // All the pipe holds now, without waiting for more.
    std::string take()
    {
        std::string bytes;
        char chunk[4096];
        for (;;) {
#ifdef _WIN32
            DWORD available = 0;
            if (!PeekNamedPipe(reinterpret_cast<HANDLE>(_get_osfhandle(reader)), nullptr, 0,
                               nullptr, &available, nullptr) ||
                available == 0)
                return bytes;
            const int got = _read(reader, chunk, sizeof chunk);
#else
            const ssize_t got = read(reader, chunk, sizeof chunk);
#endif
            if (got <= 0)
                return bytes;
            bytes.append(chunk, static_cast<std::size_t>(got));
        }
    }

    int reader;
    int writer;
};

// Writing to a pipe no one reads raises SIGPIPE, which the editor ignores, as here while this
// lives.
class NoSigpipe {
public:
#ifdef _WIN32
    NoSigpipe() = default;
#else
    NoSigpipe() : saved(std::signal(SIGPIPE, SIG_IGN)) {}
    ~NoSigpipe()
    {
        std::signal(SIGPIPE, saved);
    }

private:
    void (*saved)(int);
#endif
};

TEST(ConsoleBuffer, WritesEachLineWholeOnceEnded)
{
    Pipe pipe;
    ASSERT_GE(pipe.writer, 0);
    std::ostream stream(nullptr);
    ConsoleBuffer buffer(stream, pipe.writer);
    // Flushed after every insertion, as std::cerr is.
    stream.setf(std::ios::unitbuf);

    stream << "Failed to load file: "
           << "notes.txt";
    EXPECT_EQ(pipe.take(), "");
    stream << std::endl;
    EXPECT_EQ(pipe.take(), consoleBytes("Failed to load file: notes.txt\n"));

    // A printed file keeps its own line breaks; what follows the last one waits.
    stream << "Loaded project: {\n  \"a\": 1\n}\nthe next";
    EXPECT_EQ(pipe.take(), consoleBytes("Loaded project: {\n  \"a\": 1\n}\n"));
    stream << " line" << std::endl;
    EXPECT_EQ(pipe.take(), consoleBytes("the next line\n"));

    // Longer than the buffer: it goes in pieces, all of it.
    const std::string longLine(10000, 'x');
    stream << longLine << std::endl;
    EXPECT_EQ(pipe.take(), consoleBytes(longLine + "\n"));
    EXPECT_TRUE(stream.good());
}

TEST(ConsoleBuffer, WritesTheRestAndGivesTheStreamItsBufferBack)
{
    Pipe pipe;
    ASSERT_GE(pipe.writer, 0);
    std::ostringstream text;
    std::ostream& stream = text;
    std::streambuf* own = stream.rdbuf();
    {
        ConsoleBuffer buffer(stream, pipe.writer);
        EXPECT_EQ(stream.rdbuf(), &buffer);
        stream << "done\nno line end";
        stream.flush();
        EXPECT_EQ(pipe.take(), consoleBytes("done\n"));
    }
    EXPECT_EQ(pipe.take(), "no line end");
    EXPECT_EQ(stream.rdbuf(), own);
    stream << "kept";
    EXPECT_EQ(text.str(), "kept");
}

TEST(ConsoleBuffer, DropsWhatCannotBeWrittenAndGoesOn)
{
    [[maybe_unused]] NoSigpipe noSigpipe;
    struct Destination {
        const char* name;
        int (*open)();
    };
    const Destination destinations[] = {
        {"a pipe no one reads",
         [] {
             Pipe pipe;
             const int fd = pipe.writer;
             pipe.writer = -1;
             return fd; // the reading end closes with `pipe`
         }},
#ifndef _WIN32
        {"a full disk", [] { return open("/dev/full", O_WRONLY); }},
#endif
        {"a closed descriptor", [] { return -1; }},
    };
    for (const Destination& destination : destinations) {
        SCOPED_TRACE(destination.name);
        int fd = destination.open();
        std::ostream stream(nullptr);
        {
            ConsoleBuffer buffer(stream, fd);
            for (int line = 0; line < 3; ++line) {
                stream << "Project saved to project.json" << std::endl;
                EXPECT_TRUE(stream.good());
            }
            stream << "and a line longer than the buffer: " << std::string(5000, '.') << std::endl;
            EXPECT_TRUE(stream.good());
            stream << "unended";
        }
        closeFd(fd);
    }
}

#ifndef _WIN32
// A named pipe's reader can come back: a line dropped while it was gone must not keep the lines
// after it from it.
TEST(ConsoleBuffer, WritesLinesAgainOnceTheyCanBeWritten)
{
    [[maybe_unused]] NoSigpipe noSigpipe;
    TempDir dir;
    ASSERT_EQ(mkfifo("console", 0600), 0);
    int reader = open("console", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    int writer = open("console", O_WRONLY);
    ASSERT_GE(writer, 0);
    std::ostream stream(nullptr);
    ConsoleBuffer buffer(stream, writer);

    closeFd(reader);
    stream << "lost" << std::endl;
    reader = open("console", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    stream << "Project saved to project.json" << std::endl;
    char got[64] = {};
    EXPECT_EQ(read(reader, got, sizeof got), 30);
    EXPECT_EQ(std::string(got), "Project saved to project.json\n");
    closeFd(reader);
    closeFd(writer);
}
#endif

} // namespace
