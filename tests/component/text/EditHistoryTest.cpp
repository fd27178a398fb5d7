// The undo history on its own: which edits make one step, what undo and redo give back, the
// change found between two texts, and the bound on its memory.

#include "EditHistory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Kind = EditHistory::Kind;

// An edit as the panel records it, applied to a text of the test's own; or a cursor move.
struct Edit {
    // A byte offset into the text as the earlier edits of the list have left it, not into the
    // starting text.
    std::size_t at;
    std::string removed;
    std::string inserted;
    Kind kind;
};
// record() knows a cursor move by its two empty strings; the offset and the kind aren't read.
const Edit kCursorMove{0, "", "", Kind::Whole};

// Serves edits, undo and redo alike, because undo() hands out its change already reversed:
// `removed` is what the text holds now and `inserted` what comes back. The check catches a change
// that doesn't fit the text. A failed ASSERT leaves only this function, with the text unchanged.
void applyChange(std::string& text, const EditHistory::Change& change)
{
    ASSERT_EQ(text.substr(change.at, change.removed.size()), change.removed);
    text.replace(change.at, change.removed.size(), change.inserted);
}

// Keeps the text and the history in step: each change that goes into the history has been made to
// the text too, so later undos find what they expect.
void record(EditHistory& history, std::string& text, const Edit& edit)
{
    if (edit.removed.empty() && edit.inserted.empty()) {
        history.endRun();
        return;
    }
    const EditHistory::Change change{edit.at, edit.removed, edit.inserted};
    applyChange(text, change);
    history.record(change, edit.kind);
}

// The texts that undo gives one after the other, until it has none left.
std::vector<std::string> undoAll(EditHistory& history, std::string& text)
{
    // Ordered from the newest step to the oldest. Afterwards `text` is the oldest one the history
    // can reach, and the steps taken back wait for redoAll().
    std::vector<std::string> texts;
    EditHistory::Change change;
    while (history.undo(change)) {
        applyChange(text, change);
        texts.push_back(text);
    }
    return texts;
}

// Brings the text back to where it was before undoAll(), provided nothing was recorded in between.
void redoAll(EditHistory& history, std::string& text)
{
    EditHistory::Change change;
    while (history.redo(change))
        applyChange(text, change);
}

TEST(EditHistory, StepsAreTheRunsAUserUndoesAtOnce)
{
    struct Case {
        const char* name;
        std::string start;
        std::vector<Edit> edits;
        std::vector<std::string> undone; // the text after each undo
    };
    // A run goes on only while the kind stays the same and the place follows on. Typing moves
    // ahead by what was inserted, Backspace goes back (3, then 2), and Delete stays where it is
    // (1, then 1). In "typing somewhere else" the second letter goes in at 0 rather than 1, so
    // "ba" takes two undos, through "a" to "".
    const std::vector<Case> cases = {
        {"characters typed in a row",
         "",
         {{0, "", "a", Kind::Typing}, {1, "", "b", Kind::Typing}, {2, "", "c", Kind::Typing}},
         {""}},
        {"a cursor move ends the run",
         "",
         {{0, "", "a", Kind::Typing},
          {1, "", "b", Kind::Typing},
          kCursorMove,
          {2, "", "c", Kind::Typing}},
         {"ab", ""}},
        {"typing somewhere else",
         "",
         {{0, "", "a", Kind::Typing}, {0, "", "b", Kind::Typing}},
         {"a", ""}},
        {"typed over a selection, then on",
         "hello",
         {{0, "hello", "x", Kind::Typing}, {1, "", "y", Kind::Typing}},
         {"hello"}},
        {"Backspaces in a row",
         "abcd",
         {{3, "d", "", Kind::DeleteBackward}, {2, "c", "", Kind::DeleteBackward}},
         {"abcd"}},
        {"Deletes in a row",
         "abcd",
         {{1, "b", "", Kind::DeleteForward}, {1, "c", "", Kind::DeleteForward}},
         {"abcd"}},
        {"a Backspace after typing",
         "",
         {{0, "", "a", Kind::Typing},
          {1, "", "b", Kind::Typing},
          {1, "b", "", Kind::DeleteBackward}},
         {"ab", ""}},
        {"a Delete after Backspaces",
         "abcd",
         {{1, "b", "", Kind::DeleteBackward}, {1, "c", "", Kind::DeleteForward}},
         {"acd", "abcd"}},
        {"line breaks, pastes and cuts stand alone",
         "",
         {{0, "", "a", Kind::Typing},
          {1, "", "\n", Kind::Whole},
          {2, "", "b", Kind::Typing},
          {3, "", "pasted", Kind::Whole},
          {0, "a\nbpasted", "", Kind::Whole}},
         {"a\nbpasted", "a\nb", "a\n", "a", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditHistory history;
        std::string text = c.start;
        for (const Edit& edit : c.edits)
            record(history, text, edit);
        const std::string edited = text;

        // Undo, redo and undo again: the second pass shows that redo kept the bounds between the
        // steps, which the final text alone wouldn't tell.
        EXPECT_EQ(undoAll(history, text), c.undone);
        redoAll(history, text);
        EXPECT_EQ(text, edited);
        EXPECT_EQ(undoAll(history, text), c.undone) << "undone again after the redo";
    }
}

TEST(EditHistory, AnEditAfterUndoDropsWhatCouldBeRedone)
{
    EditHistory history;
    std::string text;
    record(history, text, {0, "", "a", Kind::Whole});
    record(history, text, {1, "", "b", Kind::Whole});
    EditHistory::Change change;
    ASSERT_TRUE(history.undo(change));
    applyChange(text, change);
    // The text is "a" after the undo, so "c" goes where "b" had been. Recording it has to discard
    // the step that would bring "b" back.
    record(history, text, {1, "", "c", Kind::Typing});
    EXPECT_EQ(text, "ac");

    // Asked before undoAll(), which would itself leave steps to redo.
    EXPECT_FALSE(history.redo(change));
    EXPECT_EQ(undoAll(history, text), (std::vector<std::string>{"a", ""}));
    redoAll(history, text);
    EXPECT_EQ(text, "ac");
}

TEST(EditHistory, TheChangeBetweenTwoTextsStandsAtTheCursorOnWholeCharacters)
{
    struct Case {
        const char* name;
        std::string before;
        std::string after;
        // The cursor after the edit, as a byte offset into `after`. It settles which of several
        // equal letters changed: in "aaa" to "aaaa" with the cursor at 2, the new letter is the
        // one just before it, at 1.
        std::size_t cursor;
        std::size_t at;
        std::string removed;
        std::string inserted;
        // Holds the change's start back to the selection's. For "abc\n" to "ac\n" the shared "a"
        // would otherwise count as unchanged, leaving "b" deleted at 1; with 0 it is "ab" replaced
        // by "a".
        std::size_t startsBy = EditHistory::kAnywhere;
    };
    const std::vector<Case> cases = {
        {"a letter typed next to the same letter", "aaa", "aaaa", 2, 1, "", "a"},
        {"one of the same letters deleted", "aaa", "aa", 1, 1, "a", ""},
        {"a word replaced", "the old text", "the new text", 7, 4, "old", "new"},
        {"all replaced", "everything", "x", 1, 0, "everything", "x"},
        // U+00E9 (C3 A9) and U+00A9 (C2 A9) share their last byte, U+65E5 (E6 97 A5) and U+6708
        // (E6 9C 88) their first: the change holds whole characters.
        {"the same last byte", "a\xc3\xa9z", "a\xc2\xa9z", 3, 1, "\xc3\xa9", "\xc2\xa9"},
        {"the same first byte", "\xe6\x97\xa5", "\xe6\x9c\x88", 3, 0, "\xe6\x97\xa5",
         "\xe6\x9c\x88"},
        // "ab" selected and typed over with "a": a replacement from the selection's start, not
        // a "b" deleted.
        {"typed over a selection that starts with the typed letter", "abc\n", "ac\n", 1, 0, "ab",
         "a", 0},
        {"typed over a selection after the same letters", "aab", "aac", 3, 2, "b", "c", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EditHistory::Change change =
            EditHistory::between(c.before, c.after, c.cursor, c.startsBy);
        EXPECT_EQ(change.at, c.at);
        EXPECT_EQ(change.removed, c.removed);
        EXPECT_EQ(change.inserted, c.inserted);
    }
}

TEST(EditHistory, TheKindOfAFieldsEditFollowsFromTheCursorBeforeIt)
{
    struct Case {
        const char* name;
        Edit edit;
        // Tells the two single deletions apart. With the cursor at 4, a character removed at 3
        // stood before it, so Backspace; one removed at 4 stood after it, so Delete.
        std::size_t cursorBefore;
        // With a selection a deletion is Whole, however it was made, while a character typed over
        // one is still Typing and can begin a run.
        bool selectionBefore;
    };
    const std::vector<Case> cases = {
        {"a character typed", {4, "", "x", Kind::Typing}, 4, false},
        {"typed over a selection", {0, "abc", "x", Kind::Typing}, 3, true},
        {"Enter", {4, "", "\n", Kind::Whole}, 4, false},
        {"Backspace", {3, "d", "", Kind::DeleteBackward}, 4, false},
        {"Delete", {4, "e", "", Kind::DeleteForward}, 4, false},
        {"a selection deleted or cut", {1, "bcd", "", Kind::Whole}, 4, true},
        {"a replacement without a selection", {1, "b", "x", Kind::Whole}, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EditHistory::Change change{c.edit.at, c.edit.removed, c.edit.inserted};
        EXPECT_EQ(EditHistory::kindOf(change, c.cursorBefore, c.selectionBefore), c.edit.kind);
    }
}

TEST(EditHistory, PastItsBoundTheOldestStepsGoNeverTheText)
{
    // A step holds 200 bytes of text, 100 removed and 100 inserted, so at most 20 fit in 4096. The
    // 200 edits below go well past that, and the test asks for at least 10 to be kept.
    constexpr std::size_t kBound = 4096;
    EditHistory history(kBound);
    // Each edit replaces the whole text, a hundred bytes, by the next version of it.
    std::vector<std::string> versions{std::string(100, 'a')};
    std::string text = versions.back();
    for (int i = 1; i <= 200; ++i) {
        // The letter repeats every 26 edits and the digit every 10, so a version comes round again
        // only after 130. Among the few steps kept, a wrong one can't pass for the right one.
        versions.push_back(std::string(100, static_cast<char>('a' + i % 26)));
        versions.back()[0] = static_cast<char>('0' + i % 10);
        // The Edit takes a copy of `text`, which record() then overwrites.
        record(history, text, {0, text, versions.back(), Kind::Whole});
        // Checked after each edit, since the bound has to hold all along and not just at the end.
        ASSERT_LE(history.memoryBytes(), kBound) << "after edit " << i;
    }

    const std::vector<std::string> undone = undoAll(history, text);
    ASSERT_GE(undone.size(), 10u);
    ASSERT_LT(undone.size(), 200u);
    // versions has 201 entries and the last is the current text, so the first undo gives
    // versions[199], the next versions[198], and so on without a gap: steps were dropped from the
    // old end only.
    for (std::size_t i = 0; i < undone.size(); ++i)
        EXPECT_EQ(undone[i], versions[versions.size() - 2 - i]) << "undo " << i + 1;
    redoAll(history, text);
    EXPECT_EQ(text, versions.back());
}

// Select all and paste 16,000 bytes, again and again: each step holds the text it replaced and
// the text pasted. Just past the bound the oldest go one by one, and nearly all are kept.
TEST(EditHistory, JustPastItsBoundNearlyAllStepsAreKept)
{
    constexpr std::size_t kPaste = 16000;
    constexpr std::size_t kStepBytes = 2 * kPaste;
    const std::size_t fit = EditHistory::kDefaultBound / kStepBytes; // 2097, records aside
    EditHistory history;
    std::string text(kPaste, 'a');
    std::size_t recorded = 0;
    // One history grows through all three rounds, to 1997, 2107 and 2297 pastes; `recorded`
    // carries over, so each round adds only what is missing.
    for (const std::size_t count : {fit - 100, fit + 10, fit + 200}) {
        for (; recorded < count; ++recorded) {
            std::string pasted(kPaste, static_cast<char>('a' + recorded % 26));
            pasted[0] = static_cast<char>('0' + recorded % 10);
            record(history, text, {0, text, pasted, Kind::Whole});
        }
        SCOPED_TRACE("after " + std::to_string(count) + " pastes");
        ASSERT_LE(history.memoryBytes(), EditHistory::kDefaultBound);
        const std::string last = text;
        // Counting the steps means undoing them all. The redo after it puts text and history back,
        // so the next round's pastes follow on from the newest step.
        const std::size_t kept = undoAll(history, text).size();
        redoAll(history, text);
        ASSERT_EQ(text, last);
        // Below the bound nothing may be lost. Past it up to five steps may be missing, 2092 of
        // 2097, which leaves room for what the history stores besides the text but not for
        // dropping steps in bulk.
        if (count < fit)
            EXPECT_EQ(kept, count);
        else
            EXPECT_GE(kept, fit - 5) << "steps kept";
        EXPECT_LE(kept, fit);
    }
}

} // namespace
