#pragma once

#include "RecoverySlot.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// Keeps one editor's recovery copy on disk, off the frame: writes and removals are handed to a
// thread of its own, which waits for them from the start, and the latest one asked is the one
// done. The copy's
// slot is made at the first write and goes with the copy's removal.
class RecoveryKeeper {
public:
    // How the line that says a write failed starts.
    static constexpr char kNotKept[] = "Recovery copy not kept: ";

    RecoveryKeeper();
    // Waits for what was asked; a copy kept stays on disk for the next start.
    ~RecoveryKeeper();
    RecoveryKeeper(const RecoveryKeeper&) = delete;
    RecoveryKeeper& operator=(const RecoveryKeeper&) = delete;

    // Writes `file` (an encoded RecoveryCopy) as the copy, in place of any write not begun yet.
    void keep(std::string file);
    // Removes the copy.
    void drop();
    // Waits until all that was asked is done.
    void finish();
    // Takes `slot`, whose copy stands as it is, as this editor's own; the copy this editor kept
    // until now stays on disk as one left for the next start.
    void adopt(RecoverySlot slot);
    // The line that says a write or a removal failed, once: empty once said, and until another
    // fails after one that did not.
    std::string takeFailure();
    // Whether a copy was written after a failure was told, once: the failure's line may go.
    bool takeRecovered()
    {
        return recoveredToTell.exchange(false);
    }
    // Called on the thread as it has news for takeFailure or takeRecovered, so that a frame loop
    // waiting for events shows it at once.
    void wakeWith(std::function<void()> wake);
    // Whether takeFailure or takeRecovered has news to give.
    bool failureWaiting() const
    {
        return failureToTell.load() || recoveredToTell.load();
    }

private:
    enum class Wanted { Nothing, Copy, NoCopy };
    void run();
    void perform(Wanted wanted, const std::string& file);

    std::mutex mutex;
    std::condition_variable changed;
    std::thread worker;
    Wanted wanted = Wanted::Nothing;
    std::string pendingFile;
    bool busy = false;
    bool stopping = false;
    // Touched by the worker alone while it is busy.
    RecoverySlot slot;
    bool failing = false;
    std::string failure;
    std::function<void()> wake;
    std::atomic<bool> failureToTell{false};
    std::atomic<bool> recoveredToTell{false};
};
