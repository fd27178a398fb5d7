// A console stream's lines written whole to a file descriptor, and dropped where they cannot be.

#include "ConsoleBuffer.h"
#include "SystemIo.h"

#include <cstring>
#include <ostream>

ConsoleBuffer::ConsoleBuffer(std::ostream& stream, int fd)
    : stream(stream), saved(stream.rdbuf()), fd(fd)
{
    setp(buffer, buffer + sizeof buffer);
    stream.rdbuf(this);
}

ConsoleBuffer::~ConsoleBuffer()
{
    writeOut(buffer, static_cast<std::size_t>(pptr() - buffer));
    stream.rdbuf(saved);
}

ConsoleBuffer::int_type ConsoleBuffer::overflow(int_type c)
{
    // A line longer than the buffer goes in pieces.
    writeOut(buffer, static_cast<std::size_t>(pptr() - buffer));
    setp(buffer, buffer + sizeof buffer);
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

int ConsoleBuffer::sync()
{
    // std::cerr flushes after every insertion; its lines still go whole.
    char* lineEnd = pptr();
    while (lineEnd != buffer && lineEnd[-1] != '\n')
        --lineEnd;
    if (lineEnd == buffer)
        return 0;
    writeOut(buffer, static_cast<std::size_t>(lineEnd - buffer));
    const auto rest = pptr() - lineEnd;
    std::memmove(buffer, lineEnd, static_cast<std::size_t>(rest));
    setp(buffer, buffer + sizeof buffer);
    pbump(static_cast<int>(rest));
    return 0;
}

void ConsoleBuffer::writeOut(const char* bytes, std::size_t count)
{
    // Whatever stops the write drops the rest.
    writeAll(fd, bytes, count);
}
