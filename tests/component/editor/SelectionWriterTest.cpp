// The writer of the editor's own selection: every byte to a reader that reads, and a reader that
// reads nothing, or has gone, never holds the caller up nor takes the process down.

#include "SelectionWriter.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace {

using std::chrono::milliseconds;

struct Pipe {
    int read = -1;
    int write = -1;
    Pipe()
    {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) == 0) {
            read = ends[0];
            write = ends[1];
        }
    }
    ~Pipe()
    {
        if (read >= 0)
            close(read);
    }
};

// All the pipe gives until its end, or what it gave within `limit`.
std::string readToEnd(int fd, milliseconds limit = milliseconds(20000))
{
    std::string got;
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 50) <= 0)
            continue;
        char part[4096];
        const ssize_t n = ::read(fd, part, sizeof part);
        if (n <= 0)
            break;
        got.append(part, static_cast<std::size_t>(n));
    }
    return got;
}

bool waitFor(const SelectionWriter& writer, std::size_t pending)
{
    for (int i = 0; i < 400 && writer.pending() != pending; ++i)
        std::this_thread::sleep_for(milliseconds(10));
    return writer.pending() == pending;
}

std::shared_ptr<const std::string> textOf(std::size_t size)
{
    std::string text;
    for (std::size_t i = 0; i < size; ++i)
        text += static_cast<char>('a' + i * 7 % 26);
    return std::make_shared<const std::string>(std::move(text));
}

} // namespace

TEST(SelectionWriterTest, EachReaderGetsEveryByteThenTheEnd)
{
    SelectionWriter writer;
    // Within a pipe's buffer, and far beyond it, read as it comes; two readers at once.
    const auto small = textOf(10);
    const auto large = textOf(3u << 20);
    Pipe first;
    Pipe second;
    writer.write(first.write, small);
    writer.write(second.write, large);
    EXPECT_EQ(readToEnd(second.read), *large);
    EXPECT_EQ(readToEnd(first.read), *small);
    EXPECT_TRUE(waitFor(writer, 0));
}

TEST(SelectionWriterTest, AReaderThatReadsNothingIsGivenUp)
{
    SelectionWriter writer(milliseconds(200));
    const auto text = textOf(1u << 20);
    Pipe stalled;
    Pipe reading;
    writer.write(stalled.write, text);
    // The stalled reader holds up neither the caller nor another reader.
    writer.write(reading.write, text);
    EXPECT_EQ(readToEnd(reading.read), *text);
    EXPECT_TRUE(waitFor(writer, 0));
    // What the pipe held when the writer gave up, then its end.
    const std::string got = readToEnd(stalled.read);
    EXPECT_LT(got.size(), text->size());
    EXPECT_EQ(got, text->substr(0, got.size()));
}

TEST(SelectionWriterTest, AReaderGoneEndsItsWriteAndNotTheProcess)
{
    // This process does not ignore SIGPIPE: a signal let through would end it.
    SelectionWriter writer;
    const auto text = textOf(1u << 20);
    Pipe gone;
    close(gone.read);
    gone.read = -1;
    writer.write(gone.write, text);
    EXPECT_TRUE(waitFor(writer, 0));
    Pipe after;
    writer.write(after.write, text);
    EXPECT_EQ(readToEnd(after.read), *text);
}

TEST(SelectionWriterTest, EndingWithAPipeStillOpenClosesIt)
{
    Pipe stalled;
    {
        SelectionWriter writer(std::chrono::seconds(60));
        writer.write(stalled.write, textOf(1u << 20));
        EXPECT_EQ(writer.pending(), 1u);
    }
    const std::string got = readToEnd(stalled.read);
    EXPECT_LT(got.size(), 1u << 20);
}
