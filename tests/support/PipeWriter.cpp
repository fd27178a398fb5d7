// Test support: a named pipe with a writer of the test's own.

#include "PipeWriter.h"
#include "SystemIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <utility>

PipeWriter::PipeWriter(const std::string& path)
{
    if (::mkfifo(path.c_str(), 0600) != 0)
        throw std::runtime_error("cannot make the pipe " + path);
    // A nonblocking open for reading returns at once even with no writer. It has to come first,
    // since the open for writing below blocks until the pipe has a reader.
    keeperEnd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    writeEnd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
}

PipeWriter::~PipeWriter()
{
    finish();
    if (writeEnd >= 0)
        ::close(writeEnd);
    if (keeperEnd >= 0)
        ::close(keeperEnd);
}

void PipeWriter::send(std::vector<std::string> pieces, std::chrono::milliseconds pause,
                      bool thenSilent)
{
    // Assigning to a thread that is still joinable would end the process, so an earlier send is
    // waited for first.
    finish();
    sender = std::thread([this, pieces = std::move(pieces), pause, thenSilent] {
        for (const std::string& piece : pieces) {
            if (writeAll(writeEnd, piece.data(), piece.size()))
                return;
            std::this_thread::sleep_for(pause);
        }
        if (!thenSilent) {
            ::close(writeEnd);
            // Keeps the destructor from closing the same number twice; opened() is false from here
            // on.
            writeEnd = -1;
        }
    });
}

void PipeWriter::finish()
{
    if (sender.joinable())
        sender.join();
}
