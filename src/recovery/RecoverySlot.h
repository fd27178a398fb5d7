#pragma once

#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

// A place for one recovery copy in the user's state folder: the copy (<id>.copy) and a lock
// file (<id>.lock) that the editor keeping the copy holds locked while it runs. The system drops
// the lock when the process ends, however it ends, so a copy whose lock can be taken was left by
// an editor that has gone.
class RecoverySlot {
public:
    RecoverySlot() = default;
    ~RecoverySlot();
    RecoverySlot(RecoverySlot&& other) noexcept;
    RecoverySlot& operator=(RecoverySlot&& other) noexcept;
    RecoverySlot(const RecoverySlot&) = delete;
    RecoverySlot& operator=(const RecoverySlot&) = delete;

    // The folder of the copies: $XDG_STATE_HOME/VelkorGameEngine/recovery (by default under
    // ~/.local/state), %LOCALAPPDATA%\VelkorGameEngine\recovery on Windows; UTF-8.
    static std::error_code folder(std::string& path);
    // Where folder() finds none: what it is missing, in the user's words.
    static const char* noFolderReason();
    // A new slot of this editor's own, locked, without a copy yet; makes the folder, for this
    // user alone, where it is missing.
    static std::error_code create(RecoverySlot& slot);
    // The slots whose copies were left by editors that have gone, by their paths without an
    // ending; none is held, so that any number of them needs no file kept open. Lock files left
    // without a copy go.
    static std::vector<std::string> findLeft(std::error_code& error);
    // Takes the slot at `slotBase` (one findLeft gave) for this editor, locked: false where its
    // editor runs still, or another editor has taken it meanwhile.
    bool claim(const std::string& slotBase);

    bool held() const
    {
        return lock != kNone;
    }
    std::string copyPath() const
    {
        return base + ".copy";
    }
    // Writes the copy's whole file through the safe save, for this user alone.
    std::error_code writeCopy(const std::string& file) const;
    // The copy goes, then the slot.
    std::error_code remove();
    // The lock goes and the copy stays, for an editor started later; a slot without a copy goes.
    void release();

private:
    static constexpr std::intptr_t kNone = -1;
    bool copyExists() const;
    std::string lockPath() const
    {
        return base + ".lock";
    }

    // The platform's part (RecoverySlotPosix.cpp, RecoverySlotWindows.cpp).
    static std::error_code stateHome(std::string& path);
    // Makes the folder and those above it that are missing, for this user alone.
    static std::error_code makeFolder(const std::string& path);
    // Opens the lock file (making it, where `make`) and locks it. kNone where it cannot be had;
    // `error` is then empty where another process holds it, or took it away meanwhile.
    static std::intptr_t lockFile(const std::string& path, bool make, std::error_code& error);
    // Lets go of the lock, and where `removeLockFile` of its file.
    static void unlock(std::intptr_t lock, const std::string& path, bool removeLockFile);
    // Whether the error says the file is not there.
    static bool missing(const std::error_code& error);
    static bool fileExists(const std::string& path);
    // Removes the file; one already gone is no error.
    static std::error_code removeFile(const std::string& path);

    // The folder and the slot's id: the paths without their ending.
    std::string base;
    // The lock file, kept open: a descriptor on POSIX, a HANDLE on Windows.
    std::intptr_t lock = kNone;
};
