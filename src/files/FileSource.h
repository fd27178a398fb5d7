#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>

// A file opened for reading by its path so that nothing makes the editor wait on another
// program: the open never waits for a pipe's writer, and a read from a pipe or a device waits
// about a second at most for bytes to come. Closed when destroyed.
class FileSource {
public:
    FileSource() = default;
    ~FileSource();
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    // `path` is UTF-8, as the editor's path field holds it.
    std::error_code open(const std::string& path);
    // The size the file reports: 0 where it tells none (a pipe, a device).
    std::size_t sizeHint() const
    {
        return size;
    }
    // Reads up to `room` bytes into `into` and says how many came in `got`: 0 at the end.
    std::error_code read(char* into, std::size_t room, std::size_t& got);

private:
    // A file descriptor on POSIX, a HANDLE on Windows; -1 is neither.
    std::intptr_t native = -1;
    // Bytes come when another program sends them: a pipe, a terminal, a device.
    bool stream = false;
    bool gotBytes = false;
    std::size_t size = 0;
};
