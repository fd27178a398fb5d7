#pragma once

#include "EditHistory.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

struct ImGuiInputTextCallbackData;

// The Code Editor's text field as the panel keeps it: its text and undo history, what the panel
// follows of it (and of File Path) from one frame to the next, the panel's own undo, redo and
// paste in it, the cursor kept outside a character drawn with marks, and the line that says why
// an edit was not taken whole. Each change of the text takes a new revision, a number that no
// other text of the process had: two equal revisions hold equal text, in any two fields.
class TextField {
public:
    // What the panel does itself in the text field, in place of the field's own.
    enum class Command { None, Undo, Redo, Paste };
    // A place from the start of the text as the field drew it.
    struct Point {
        float x = 0.0f;
        float y = 0.0f;
    };
    // Text pasted into the field: over its selection, or at a middle click's point.
    struct Paste {
        std::string text;
        std::optional<Point> at;
    };
    // The revision of every field's first text, which is empty.
    static constexpr std::uint64_t kEmptyText = 0;

    const std::string& text() const
    {
        return fieldText;
    }
    std::uint64_t revision() const
    {
        return textRevision;
    }
    // Whether the panel followed the field in this frame, or in the last: the field writes its
    // own copy of the text into its buffer then, which in this frame is text().
    bool followedThisFrame() const;
    bool followedInTheLastFrame() const;

    // The text field's callback: whether it takes a typed character; and once a frame while it
    // is active, after it took this frame's keys and characters, what it changed, then
    // `command` (a paste with `paste`, where one came).
    bool takes(unsigned character);
    void follow(ImGuiInputTextCallbackData& data, Command command, std::optional<Paste> paste);
    // A middle click's paste while the field is not active, into its text; false where none
    // goes in.
    bool pasteAt(const std::string& pasted, Point at);
    // The text of a document just taken, with a history of its own.
    void replaceAll(std::string text);
    // The next edit starts an undo step of its own, as after a save.
    void endRun()
    {
        history.endRun();
    }

    // File Path's callback: whether it takes a typed character into its `length` bytes of at
    // most `capacity`; once a frame while it is active, whether it was edited (`whyFull` says why
    // a character was refused).
    bool pathTakes(unsigned character, std::size_t length, std::size_t capacity);
    void followPath(const ImGuiInputTextCallbackData& data, bool edited, const char* whyFull);

    // Why the last edit was not taken whole: a typed character or a paste that did not fit. The
    // line goes with the next edit taken whole.
    const std::string& notice() const
    {
        return editNotice;
    }
    void noteEdit(bool edited, bool refused, const char* why);
    void setNotice(std::string notice)
    {
        editNotice = std::move(notice);
    }

    // Text about to be shown that the field did not take itself goes to `note` (the fonts).
    void noteShownTextWith(std::function<void(const std::string&)> note);
    void noteShown(const std::string& text) const;

private:
    // What the panel follows of a field from one frame to the next.
    struct FieldWatch {
        // Bytes of the characters the field took to insert in this frame, and whether one did
        // not fit.
        std::size_t typed = 0;
        bool dropped = false;
        // The cursor and selection, and the frame, of the last frame the field was active in.
        int cursor = 0;
        int selectionStart = 0;
        int selectionEnd = 0;
        int frame = -2;

        bool activeInTheLastFrame() const;
        std::size_t selected() const;
        // Whether the field may insert the character into its `length` bytes, as its
        // capacity allows: a typed character that does not fit is refused before the field
        // would delete the selection it was typed over.
        bool takes(unsigned character, std::size_t length, std::size_t capacity);
        void endFrame(const ImGuiInputTextCallbackData& data);
    };

    void changed();
    // Undo, redo or paste; true when the text changed.
    bool carryOut(Command command, std::optional<Paste> paste, ImGuiInputTextCallbackData& data);
    bool paste(const Paste& pasted, ImGuiInputTextCallbackData& data);
    // The paste as it goes in, in place of `replaced` bytes: none if it does not fit.
    std::optional<std::string> pastedText(const std::string& pasted, std::size_t replaced);
    void keepCursorOutsideCharacters(ImGuiInputTextCallbackData& data);
    void replaceInField(ImGuiInputTextCallbackData& data, std::size_t at, std::size_t length,
                        std::string_view text);

    std::string fieldText;
    std::uint64_t textRevision = kEmptyText;
    EditHistory history;
    FieldWatch pathWatch;
    FieldWatch textWatch;
    std::string editNotice;
    std::function<void(const std::string&)> shownTextNote;

    friend struct CodeEditorInspector;
};
