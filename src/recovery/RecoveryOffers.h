#pragma once

#include "RecoveryCopy.h"
#include "RecoverySlot.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

// The recovery copies that editors which have gone left behind, offered one at a time, newest
// first. Only the copy being asked about is held (read, and its lock taken), so that any number
// of copies is offered with no more than a few files open at once; the next is taken when it is
// answered. A copy that cannot be read whole is offered too, with what can be read of it and
// what is wrong; a file in the folder that is no copy is left alone and named at start-up.
class RecoveryOffers {
public:
    // Past this many copies to answer, the question offers to discard all older ones at once.
    static constexpr std::size_t kFew = 3;

    // What Restore takes: the slot, held, and the copy as far as it could be read.
    struct Taken {
        RecoverySlot slot;
        RecoveryCopy copy;
        std::string damage;
    };

    // Looks through the state folder at start-up and takes the newest copy that can be had.
    void find();
    // Whether a copy is being offered.
    bool any() const
    {
        return slot.held();
    }
    // How many copies are left to answer, the one offered included.
    std::size_t remaining() const;
    // The question's text for the copy offered; `editorModified` where the editor holds changes
    // of its own, which Restore would put aside.
    std::string questionText(bool editorModified) const;
    // Whether the question offers "Discard all older than this".
    bool offersDiscardOlder() const
    {
        return remaining() > kFew;
    }
    const std::string& offeredCopyPath() const
    {
        return copyPath;
    }

    // The answers; each but discardOlder goes on to the next copy.
    Taken take();
    std::error_code discard();
    // The copies older than the one offered go; `discarded` says how many did, and the error is
    // the last of those that could not.
    std::error_code discardOlder(std::size_t& discarded);
    // Decide later: the copy stays for a later start.
    void passOver();

    // What the window is to say once about the folder: files in it that are no copies, a folder
    // other users may look into, a folder that cannot be read. Empty once taken.
    std::string takeNotices();

private:
    struct Found {
        std::string base;
        std::int64_t time;
    };
    void takeNext();
    void notice(const std::string& line);

    // The copies found at start-up, newest first, and the next to offer.
    std::vector<Found> found;
    std::size_t next = 0;
    std::size_t answered = 0;
    // The copy offered.
    RecoverySlot slot;
    RecoveryCopy copy;
    std::string copyPath;
    std::string damage;
    std::string diskChange;
    std::vector<std::string> notices;
    std::size_t notCopies = 0;
};
