// EditHistory: the steps a document's text can be taken back and forward through.

#include "EditHistory.h"

#include <algorithm>
#include <cstring>

namespace {

// True for the bytes 10xxxxxx, which carry on a character: in C3 A9 the second is one, the first
// is not.
bool continuationByte(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xc0) == 0x80;
}

// How many bytes two texts share at their start, or, `fromEnd`, at their end; at most `limit`.
// Compared all at once first, as they mostly are up to the limit, then a block at a time: a 16 KB
// text is compared in every frame it is typed into.
std::size_t sharedBytes(std::string_view a, std::string_view b, std::size_t limit, bool fromEnd)
{
    constexpr std::size_t kBlock = 64;
    const auto at = [fromEnd](std::string_view text, std::size_t shared, std::size_t length) {
        // The next `length` bytes to compare once `shared` have matched: after them from the
        // start, or just before them from the end.
        return text.data() + (fromEnd ? text.size() - shared - length : shared);
    };
    if (limit > 0 && std::memcmp(at(a, 0, limit), at(b, 0, limit), limit) == 0)
        return limit;
    std::size_t shared = 0;
    while (shared + kBlock <= limit &&
           std::memcmp(at(a, shared, kBlock), at(b, shared, kBlock), kBlock) == 0)
        shared += kBlock;
    // Finds the exact place within the block that differed, or in a tail shorter than a block.
    while (shared < limit && *at(a, shared, 1) == *at(b, shared, 1))
        ++shared;
    return shared;
}

} // namespace

EditHistory::Change EditHistory::between(std::string_view before, std::string_view after,
                                         std::size_t cursor, std::size_t startsBy)
{
    const std::size_t shorter = std::min(before.size(), after.size());
    // The suffix goes first and may not reach back past the cursor. "aab" to "aaab" with the
    // cursor at 2: the suffix is held to 2 bytes and the prefix to the 1 left, which gives "a"
    // inserted at 1.
    std::size_t suffix = sharedBytes(
        before, after, std::min(shorter, after.size() - std::min(cursor, after.size())), true);
    // The suffix's bytes are the same in both texts, so looking at one is enough. C3 A0 to C4 A0
    // shares A0, which is given back so that the whole character is replaced.
    while (suffix > 0 && continuationByte(after[after.size() - suffix]))
        --suffix;
    // Held to what the suffix left, so that the two never overlap and the lengths below cannot
    // wrap round.
    std::size_t prefix = sharedBytes(before, after, std::min(shorter - suffix, startsBy), false);
    // The byte after the prefix may differ between the texts, so both are looked at: C3 A9 to C3
    // A8 shares C3, and the prefix falls back to 0.
    while (prefix > 0 && ((prefix < before.size() && continuationByte(before[prefix])) ||
                          (prefix < after.size() && continuationByte(after[prefix]))))
        --prefix;
    return Change{prefix, before.substr(prefix, before.size() - suffix - prefix),
                  after.substr(prefix, after.size() - suffix - prefix)};
}

EditHistory::Kind EditHistory::kindOf(const Change& change, std::size_t cursorBefore,
                                      bool selectionBefore)
{
    if (change.inserted.find('\n') != std::string_view::npos)
        return Kind::Whole;
    if (change.removed.empty())
        return Kind::Typing;
    // Typing over a selection starts a step that further typing can join; merely deleting one
    // stands alone.
    if (selectionBefore)
        return change.inserted.empty() ? Kind::Whole : Kind::Typing;
    if (!change.inserted.empty())
        return Kind::Whole;
    // Backspace removes up to the cursor: with it at 5, one byte removed at 4 ends at 5. Delete
    // removes from the cursor on.
    if (change.at + change.removed.size() == cursorBefore)
        return Kind::DeleteBackward;
    return change.at == cursorBefore ? Kind::DeleteForward : Kind::Whole;
}

void EditHistory::record(const Change& change, Kind kind)
{
    // Returns before the redo steps are dropped, so an edit that changed nothing keeps them.
    if (change.removed.empty() && change.inserted.empty())
        return;
    // From here on the last step is the last one applied and its bytes end `texts`, which the
    // joining below relies on.
    steps.resize(done);
    texts.resize(doneEnd);

    const auto removed = static_cast<std::uint32_t>(change.removed.size());
    const auto inserted = static_cast<std::uint32_t>(change.inserted.size());
    if (joins(change, kind)) {
        Step& last = steps.back();
        if (kind == Kind::Typing) {
            // A step's inserted bytes come last, so appending extends them in place.
            texts.append(change.inserted);
            last.inserted += inserted;
        } else if (kind == Kind::DeleteForward) {
            texts.append(change.removed);
            last.removed += removed;
        } else {
            // A Backspace removes what stood before the bytes removed so far.
            texts.insert(texts.size() - last.removed, change.removed);
            last.removed += removed;
            // Backspaces at the end of "abc" remove "c" at 2, then "b" at 1: the step becomes "bc"
            // removed at 1.
            last.at = static_cast<std::uint32_t>(change.at);
        }
    } else {
        texts.append(change.removed);
        texts.append(change.inserted);
        steps.push_back(Step{static_cast<std::uint32_t>(change.at), removed, inserted, kind});
        ++done;
    }
    doneEnd = texts.size();
    runOpen = kind != Kind::Whole;
    // The newest step stays even when it alone is past the bound, so the last edit can still be
    // undone.
    while (memoryBytes() > bound && steps.size() > 1)
        dropOldest();
}

bool EditHistory::joins(const Change& change, Kind kind) const
{
    if (!runOpen || steps.empty() || kind == Kind::Whole || steps.back().kind != kind)
        return false;
    const Step& last = steps.back();
    switch (kind) {
    case Kind::Typing:
        // Typing must go on where the last insertion ended: a step at 3 with 2 bytes inserted
        // takes only an insertion at 5. A change that removes something starts a new step.
        return change.removed.empty() && change.at == std::size_t{last.at} + last.inserted;
    case Kind::DeleteForward:
        // The text closes up after each Delete, so the next one happens at the same offset.
        return change.inserted.empty() && last.inserted == 0 && change.at == last.at;
    case Kind::DeleteBackward:
        return change.inserted.empty() && last.inserted == 0 &&
               change.at + change.removed.size() == last.at;
    case Kind::Whole:
        break;
    }
    return false;
}

bool EditHistory::undo(Change& revert)
{
    // Ends the run even when there is nothing to undo, so the next edit starts its own step.
    runOpen = false;
    if (done == 0)
        return false;
    const Step& step = steps[done - 1];
    // The bytes of the last applied step end at `doneEnd`, so its start is found by going back
    // over both its lengths.
    const std::size_t start = doneEnd - step.removed - step.inserted;
    const std::string_view bytes(texts.data() + start, step.removed + step.inserted);
    revert.at = step.at;
    // The roles swap: what the step inserted is taken out, and what it removed is put back.
    revert.removed = bytes.substr(step.removed);
    revert.inserted = bytes.substr(0, step.removed);
    // The step and its bytes stay where they are for redo(); only the border between done and
    // undone moves.
    --done;
    doneEnd = start;
    return true;
}

bool EditHistory::redo(Change& replay)
{
    runOpen = false;
    if (done == steps.size())
        return false;
    const Step& step = steps[done];
    // The first undone step's bytes begin where those of the applied steps end.
    const std::string_view bytes(texts.data() + doneEnd, step.removed + step.inserted);
    replay.at = step.at;
    replay.removed = bytes.substr(0, step.removed);
    replay.inserted = bytes.substr(step.removed);
    ++done;
    doneEnd += bytes.size();
    return true;
}

void EditHistory::dropOldest()
{
    const Step& oldest = steps.front();
    // Only the start moves here, so dropping a step need not shift the whole string.
    textsStart += std::size_t{oldest.removed} + oldest.inserted;
    steps.pop_front();
    // record() drops steps only when all are applied, so the oldest is always counted in `done`.
    --done;
    // The dropped bytes go once they are an eighth of what is kept, so that each kept byte
    // moves a few times at most; the room they leave is taken by the next steps.
    if (textsStart > (texts.size() - textsStart) / 8) {
        texts.erase(0, textsStart);
        // `doneEnd` is an offset into `texts` too and must shift with it.
        doneEnd -= textsStart;
        textsStart = 0;
    }
}

void EditHistory::clear()
{
    steps.clear();
    // Emptying alone may keep the memory; this asks for it to be given back.
    steps.shrink_to_fit();
    texts.clear();
    texts.shrink_to_fit();
    textsStart = 0;
    done = 0;
    doneEnd = 0;
    runOpen = false;
}

std::size_t EditHistory::memoryBytes() const
{
    // Bytes of dropped steps still in `texts` are not counted, so each drop lowers the sum at once
    // and the loop in record() ends.
    return texts.size() - textsStart + steps.size() * sizeof(Step);
}
