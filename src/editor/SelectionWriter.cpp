/*
 * Feeds texts into pipes from one worker thread that serves them all without blocking on any. A
 * caller queues a pipe under the mutex and writes a byte to the wake pipe; the thread moves the
 * queue into a list of its own, writes what each pipe takes, then polls until a pipe has room, a
 * deadline passes or a wake-up comes. The mutex guards the queue, the count of open pipes and the
 * stop flag; the thread's own list needs no lock.
 */
#include "SelectionWriter.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>
#include <utility>

SelectionWriter::SelectionWriter(std::chrono::milliseconds patience) : patience(patience)
{
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0)
        wake[0] = wake[1] = -1;
    // Started after the wake pipe is set up, as the thread reads its descriptors without the lock.
    worker = std::thread(&SelectionWriter::run, this);
}

SelectionWriter::~SelectionWriter()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    if (wake[1] >= 0 && ::write(wake[1], "", 1) < 0) {
        // Full: the thread has a wake-up to read already.
    }
    // Once the thread has ended, nothing else uses the queue or the wake pipe, so what it never
    // took can be closed here.
    worker.join();
    for (Pipe& pipe : incoming)
        close(pipe.fd);
    for (int fd : wake)
        if (fd >= 0)
            close(fd);
}

void SelectionWriter::write(int fd, std::shared_ptr<const std::string> text)
{
    // A full pipe must answer EAGAIN: a write that blocked would hold up all the other pipes.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    {
        std::lock_guard<std::mutex> lock(mutex);
        incoming.push_back(Pipe{fd, std::move(text), 0, Clock::now() + patience});
        ++open;
    }
    if (wake[1] >= 0 && ::write(wake[1], "", 1) < 0) {
        // Full: the thread has a wake-up to read already.
    }
}

std::size_t SelectionWriter::pending() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return open;
}

bool SelectionWriter::writeSome(Pipe& pipe)
{
    for (;;) {
        const std::size_t left = pipe.text->size() - pipe.written;
        if (left == 0)
            break;
        const ssize_t wrote = ::write(pipe.fd, pipe.text->data() + pipe.written,
                                      std::min<std::size_t>(left, SSIZE_MAX));
        if (wrote > 0) {
            pipe.written += static_cast<std::size_t>(wrote);
            // Progress renews the deadline, so patience limits a reader's silence, not the whole
            // transfer.
            pipe.givenUpAt = Clock::now() + patience;
            continue;
        }
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote < 0 && errno == EAGAIN)
            return true;
        if (wrote < 0 && errno == EPIPE) {
            // The reader has gone: the signal the write raised, held off this thread, is taken
            // here rather than left to the process.
            sigset_t pipeSignal;
            sigemptyset(&pipeSignal);
            sigaddset(&pipeSignal, SIGPIPE);
            const timespec now{0, 0};
            // The zero timeout takes a pending signal without waiting for one.
            sigtimedwait(&pipeSignal, nullptr, &now);
        }
        break;
    }
    close(pipe.fd);
    return false;
}

void SelectionWriter::run()
{
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    // Blocked in this thread, SIGPIPE stays pending when a write fails, and writeSome can collect
    // it.
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);

    std::vector<Pipe> pipes;
    std::vector<pollfd> ready;
    for (;;) {
        std::size_t ended = 0;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping)
                break;
            for (Pipe& pipe : incoming)
                pipes.push_back(std::move(pipe));
            incoming.clear();
        }
        // Whatever each pipe takes now; those done with, or whose reader took nothing for too
        // long, closed.
        const Clock::time_point now = Clock::now();
        Clock::time_point next = Clock::time_point::max();
        for (auto it = pipes.begin(); it != pipes.end();) {
            bool keep = writeSome(*it);
            if (keep && now >= it->givenUpAt) {
                close(it->fd);
                keep = false;
            }
            if (keep) {
                next = std::min(next, it->givenUpAt);
                ++it;
            } else {
                it = pipes.erase(it);
                ++ended;
            }
        }
        if (ended > 0) {
            std::lock_guard<std::mutex> lock(mutex);
            open -= ended;
        }

        // Poll skips a negative descriptor, so this entry does no harm without a wake pipe.
        ready.assign(1, pollfd{wake[0], POLLIN, 0});
        for (const Pipe& pipe : pipes)
            ready.push_back(pollfd{pipe.fd, POLLOUT, 0});
        // Without a wake-up of its own, the thread looks for a stop now and then.
        int timeout = wake[0] >= 0 ? -1 : 100;
        if (next != Clock::time_point::max()) {
            // Rounded up: with 0.4 ms left, a wait of 0 would spin until the deadline.
            const auto wait =
                std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
            // A deadline already past gives 0, since poll takes a negative timeout as no limit.
            const int untilNext = static_cast<int>(std::clamp<decltype(wait)>(wait, 0, INT_MAX));
            timeout = timeout < 0 ? untilNext : std::min(timeout, untilNext);
        }
        if (poll(ready.data(), ready.size(), timeout) < 0 && errno != EINTR)
            break;
        // Bytes left here would end the next poll at once. Emptying the pipe loses no work: a
        // caller queues before it writes its byte, and the queue is read again next.
        char drained[64];
        while (wake[0] >= 0 && read(wake[0], drained, sizeof drained) > 0) {
        }
    }
    for (Pipe& pipe : pipes)
        close(pipe.fd);
}
