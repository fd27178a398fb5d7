#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

// The undo and redo history of one document's text. Each step stores only what it changed: at
// an offset, the bytes it removed and the bytes it put in their place. A run of typing, of
// Backspaces or of Deletes grows one step; anything else, or a cursor move in between, starts a
// new one. Past the bound on its memory the oldest steps go.
class EditHistory {
public:
    // At byte `at` of the text, `removed` gave way to `inserted`.
    struct Change {
        std::size_t at = 0;
        std::string_view removed;
        std::string_view inserted;
    };

    // How an edit may join the step before it.
    enum class Kind : std::uint8_t {
        Typing,         // characters typed, over a selection or not
        DeleteBackward, // one Backspace, or a Ctrl+Backspace, without a selection
        DeleteForward,  // one Delete, or a Ctrl+Delete, without a selection
        Whole,          // a step of its own: a line break, a paste, a cut, a deleted selection
    };

    static constexpr std::size_t kDefaultBound = std::size_t{64} << 20;

    static constexpr std::size_t kAnywhere = static_cast<std::size_t>(-1);

    // The change that took `before` to `after`, on UTF-8 character boundaries. Where the bytes
    // alone leave its place open (a letter typed next to the same letter), it ends where the
    // cursor stands after it, at `cursor` in `after`, and starts at `startsBy` at the latest
    // (where a selection started).
    static Change between(std::string_view before, std::string_view after, std::size_t cursor,
                          std::size_t startsBy = kAnywhere);
    // How a change the text field made joins the steps, by where the cursor stood before it and
    // whether text was selected.
    static Kind kindOf(const Change& change, std::size_t cursorBefore, bool selectionBefore);

    explicit EditHistory(std::size_t bound = kDefaultBound) : bound(bound) {}

    // Drops whatever could be redone, then joins the change to the last step or makes it a new
    // one.
    void record(const Change& change, Kind kind);
    // The next edit starts a step of its own, as after a cursor move or a save.
    void endRun()
    {
        runOpen = false;
    }

    // The change that takes the text one step back, or forward again, to apply to the text as it
    // is; false when there is none. Its views hold until the next call that changes the history.
    bool undo(Change& revert);
    bool redo(Change& replay);

    void clear();

    // The bytes the kept steps hold, their texts and their records, as the bound counts them.
    std::size_t memoryBytes() const;

private:
    // A step's removed bytes, then its inserted bytes, follow the step before it in `texts`.
    struct Step {
        std::uint32_t at;
        std::uint32_t removed;
        std::uint32_t inserted;
        Kind kind;
    };

    bool joins(const Change& change, Kind kind) const;
    void dropOldest();

    std::size_t bound;
    std::deque<Step> steps;
    std::string texts;
    // Where the oldest kept step's bytes begin in `texts`: those before it belong to dropped steps.
    std::size_t textsStart = 0;
    // The steps applied to the text, and where their bytes end in `texts`.
    std::size_t done = 0;
    std::size_t doneEnd = 0;
    bool runOpen = false;
};
