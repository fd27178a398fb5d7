#pragma once

#include <cstddef>
#include <iosfwd>
#include <streambuf>

// Takes the place of a console stream's buffer while it lives, writing the stream's lines to a
// file descriptor. A line that cannot be written (a closed pipe, a full disk) is dropped and the
// stream is never told: once in an error state it would silence every later line.
//
// A flush writes the complete lines held, each flush with one write; the rest of a line waits for
// its end, a full buffer, or the destructor. On Windows the descriptor's text mode makes line ends
// CRLF, as the C runtime's console streams do.
class ConsoleBuffer : public std::streambuf {
public:
    ConsoleBuffer(std::ostream& stream, int fd);
    ~ConsoleBuffer() override;
    ConsoleBuffer(const ConsoleBuffer&) = delete;
    ConsoleBuffer& operator=(const ConsoleBuffer&) = delete;

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    void writeOut(const char* bytes, std::size_t count);

    std::ostream& stream;
    std::streambuf* saved;
    int fd;
    char buffer[4096];
};
