#pragma once

// Test support (POSIX): a named pipe with a program's end writing into it, opened before any
// reader comes, as `program > pipe` opens it; a watchdog for the steps that could wait on it.

#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

class PipeWriter {
public:
    // Makes the named pipe `path` and opens it for writing; the end stays open, silent, until
    // send() is done with it.
    explicit PipeWriter(const std::string& path);
    ~PipeWriter();
    PipeWriter(const PipeWriter&) = delete;
    PipeWriter& operator=(const PipeWriter&) = delete;

    bool opened() const
    {
        return writeEnd >= 0;
    }

    // Writes each piece, `pause` after each, on a thread of its own (a reader takes the bytes
    // meanwhile); then closes the end unless `thenSilent`, and the reader meets the end of the
    // stream.
    void send(std::vector<std::string> pieces, std::chrono::milliseconds pause = {},
              bool thenSilent = false);
    // Waits until send() has written everything.
    void finish();

private:
    // A reader that never reads, so that opening the pipe for writing need not wait for one.
    int keeperEnd = -1;
    int writeEnd = -1;
    std::thread sender;
};

// A step that waits on another program may never return: while a Watchdog lives, the process
// is ended after 30 seconds (SIGALRM), which fails the test that hung.
class Watchdog {
public:
    Watchdog()
    {
        ::alarm(30);
    }
    ~Watchdog()
    {
        ::alarm(0);
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
};
