#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Writes the text of a selection the editor offers into the pipes of the programs pasting it, on
// a thread of its own, so that the frame loop never waits on a reader. A reader that takes
// nothing for `patience` is given up (its pipe closed, as at the end of the text), and one that
// has closed its end only ends its write: SIGPIPE is held off the writing thread.
class SelectionWriter {
public:
    explicit SelectionWriter(std::chrono::milliseconds patience = std::chrono::seconds(1));
    // Stops the thread; a pipe not yet written in full is closed.
    ~SelectionWriter();
    SelectionWriter(const SelectionWriter&) = delete;
    SelectionWriter& operator=(const SelectionWriter&) = delete;

    // Takes `fd`, the writing end of a reader's pipe, owned from now on: `text` goes into it
    // whole, then it is closed.
    void write(int fd, std::shared_ptr<const std::string> text);
    // How many pipes are still open, handed over or being written.
    std::size_t pending() const;

private:
    using Clock = std::chrono::steady_clock;
    struct Pipe {
        int fd;
        std::shared_ptr<const std::string> text;
        std::size_t written;
        Clock::time_point givenUpAt;
    };
    void run();
    // Writes what the pipe takes now; false once it is done with (closed).
    bool writeSome(Pipe& pipe);

    const std::chrono::milliseconds patience;
    mutable std::mutex mutex;
    // Handed over, not yet taken by the thread.
    std::vector<Pipe> incoming;
    std::size_t open = 0;
    bool stopping = false;
    // The thread's wake-up: a byte written to wake[1] ends its wait.
    int wake[2] = {-1, -1};
    std::thread worker;
};
