// A long file read or write on a thread of its own.

#include "FileTask.h"

#include <chrono>
#include <cmath>
#include <new>
#include <utility>

FileTask::~FileTask()
{
    {
        std::lock_guard<std::mutex> hold(mutex);
        wake = nullptr; // whatever it wakes may be gone by now
    }
    progress.cancel();
    if (worker.joinable())
        worker.join();
}

void FileTask::wakeWith(std::function<void()> wakeUp)
{
    std::lock_guard<std::mutex> hold(mutex);
    wake = std::move(wakeUp);
}

void FileTask::start(Work job, double seconds)
{
    progress.reset();
    work = std::move(job);
    outcome.clear();
    done = false;
    started = true;
    try {
        worker = std::thread(&FileTask::run, this);
    } catch (const std::system_error&) {
        outcome = work(progress);
        done = true;
        return;
    }
    std::unique_lock<std::mutex> hold(mutex);
    if (std::isinf(seconds))
        endedNow.wait(hold, [this] { return done; });
    else
        endedNow.wait_for(hold, std::chrono::duration<double>(seconds), [this] { return done; });
}

bool FileTask::ended() const
{
    std::lock_guard<std::mutex> hold(mutex);
    return started && done;
}

void FileTask::wait()
{
    std::unique_lock<std::mutex> hold(mutex);
    endedNow.wait(hold, [this] { return !started || done; });
}

std::error_code FileTask::take()
{
    wait();
    if (worker.joinable())
        worker.join();
    started = false;
    work = nullptr;
    return outcome;
}

void FileTask::run()
{
    // Memory that runs out on this thread fails the work, as a load larger than memory fails.
    std::error_code result;
    try {
        result = work(progress);
    } catch (const std::bad_alloc&) {
        result = std::make_error_code(std::errc::not_enough_memory);
    }
    std::lock_guard<std::mutex> hold(mutex);
    outcome = result;
    done = true;
    endedNow.notify_all();
    if (wake)
        wake();
}
