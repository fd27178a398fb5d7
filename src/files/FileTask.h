#pragma once

#include "FileProgress.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

// One long read or write of a file, on a thread of its own, so that the frames go on meanwhile:
// the frame that starts it waits a little for it, so that quick work ends within that frame,
// and later frames show its progress until it ends. Where no thread can start, the work runs
// in the frame that starts it.
class FileTask {
public:
    using Work = std::function<std::error_code(FileProgress&)>;

    FileTask() = default;
    // Cancels the work and waits for it.
    ~FileTask();
    FileTask(const FileTask&) = delete;
    FileTask& operator=(const FileTask&) = delete;

    // Called on the work's thread as it ends, so that a frame loop waiting for events wakes.
    void wakeWith(std::function<void()> wake);
    // Starts `work`, which is to look at its progress's cancel flag as it goes, and waits for it
    // `seconds` at most. Only while no other runs.
    void start(Work work, double seconds);
    // Started, and its outcome not taken yet.
    bool active() const
    {
        return started;
    }
    // Its outcome is there to take.
    bool ended() const;
    // Waits until it has ended.
    void wait();
    void cancel()
    {
        progress.cancel();
    }
    bool cancelled() const
    {
        return progress.cancelled();
    }
    const FileProgress& progressMade() const
    {
        return progress;
    }
    // Once it has ended: the work's outcome; the task is free for the next.
    std::error_code take();

private:
    void run();

    mutable std::mutex mutex;
    std::condition_variable endedNow;
    std::thread worker;
    Work work;
    std::function<void()> wake;
    FileProgress progress;
    std::error_code outcome;
    bool started = false;
    bool done = false;
};
