// An editor's recovery copy kept on disk by a thread of its own, so that no frame waits for it.

#include "RecoveryKeeper.h"

#include <system_error>
#include <utility>

RecoveryKeeper::~RecoveryKeeper()
{
    {
        std::lock_guard<std::mutex> hold(mutex);
        stopping = true;
        wake = nullptr; // whatever it wakes may be gone by now
    }
    changed.notify_all();
    if (worker.joinable())
        worker.join();
}

// Started with the editor, so that the frame that hands over the first copy does not wait for a
// thread to start; where it cannot start yet, the first copy tries again.
RecoveryKeeper::RecoveryKeeper()
{
    try {
        worker = std::thread(&RecoveryKeeper::run, this);
    } catch (const std::system_error&) {
    }
}

void RecoveryKeeper::keep(std::string file)
{
    {
        std::lock_guard<std::mutex> hold(mutex);
        wanted = Wanted::Copy;
        pendingFile = std::move(file);
        if (!worker.joinable())
            worker = std::thread(&RecoveryKeeper::run, this);
    }
    changed.notify_all();
}

void RecoveryKeeper::drop()
{
    {
        std::lock_guard<std::mutex> hold(mutex);
        wanted = Wanted::NoCopy;
        pendingFile.clear();
        if (!worker.joinable())
            worker = std::thread(&RecoveryKeeper::run, this);
    }
    changed.notify_all();
}

void RecoveryKeeper::finish()
{
    std::unique_lock<std::mutex> hold(mutex);
    changed.wait(hold, [this] { return !busy && wanted == Wanted::Nothing; });
}

void RecoveryKeeper::adopt(RecoverySlot adopted)
{
    RecoverySlot previous;
    {
        std::unique_lock<std::mutex> hold(mutex);
        changed.wait(hold, [this] { return !busy && wanted == Wanted::Nothing; });
        previous = std::exchange(slot, std::move(adopted));
    }
    previous.release();
}

void RecoveryKeeper::wakeWith(std::function<void()> wakeUp)
{
    std::lock_guard<std::mutex> hold(mutex);
    wake = std::move(wakeUp);
}

std::string RecoveryKeeper::takeFailure()
{
    if (!failureToTell.load())
        return "";
    std::lock_guard<std::mutex> hold(mutex);
    failureToTell = false;
    return failure;
}

void RecoveryKeeper::run()
{
    std::unique_lock<std::mutex> hold(mutex);
    for (;;) {
        changed.wait(hold, [this] { return stopping || wanted != Wanted::Nothing; });
        if (wanted == Wanted::Nothing)
            return; // stopping, with nothing left to do
        const Wanted doing = std::exchange(wanted, Wanted::Nothing);
        const std::string file = std::move(pendingFile);
        pendingFile.clear();
        busy = true;
        hold.unlock();
        perform(doing, file);
        hold.lock();
        busy = false;
        changed.notify_all();
    }
}

void RecoveryKeeper::perform(Wanted doing, const std::string& file)
{
    std::error_code error;
    const char* what = kNotKept;
    if (doing == Wanted::Copy) {
        if (!slot.held())
            error = RecoverySlot::create(slot);
        if (!error)
            error = slot.writeCopy(file);
    } else {
        what = "Recovery copy not removed: ";
        error = slot.remove();
    }
    std::lock_guard<std::mutex> hold(mutex);
    bool news = false;
    if (error && !failing) {
        failure = what + error.message();
        failureToTell = true;
        recoveredToTell = false;
        news = true;
    }
    // Only a copy written ends a run of failures; a removal of nothing proves nothing.
    if (error) {
        failing = true;
    } else if (doing == Wanted::Copy && failing) {
        failing = false;
        recoveredToTell = true;
        news = true;
    }
    if (news && wake)
        wake();
}
