#pragma once

#include <memory>
#include <string>

// The desktop's clipboard and its primary selection (X11's, and Wayland's where the compositor
// has one). A paste asks the program that holds the text for it and does not wait: the frame loop
// goes on drawing and polls for the answer, and a program that has not answered within about a
// second (or that gave up) fails the paste. Where the platform has no such request (no desktop
// connection, as in the tests), Dear ImGui's clipboard answers at once.
class Clipboard {
public:
    enum class Selection { Clipboard, Primary };
    enum class State { Idle, Waiting, Arrived, Failed };

    // What the panel says of a paste whose owner did not answer in time.
    static constexpr const char* kNoAnswer =
        "Paste failed: the program holding the clipboard did not answer";

    Clipboard();
    ~Clipboard();
    Clipboard(Clipboard&& other) noexcept;
    Clipboard& operator=(Clipboard&& other) noexcept;

    // Starts asking for the selection's text; a request still waiting is dropped.
    void request(Selection selection);
    // Looks for the answer without waiting: Waiting while it may still come, then once Arrived
    // (the text, as UTF-8 with every byte the owner gave, in take()) or Failed (why in failure());
    // Idle after that and when nothing was asked.
    State poll();
    std::string take();
    const std::string& failure() const
    {
        return why;
    }
    bool waiting() const
    {
        return transfer != nullptr || answered != State::Idle;
    }

    // Puts UTF-8 text (up to its first zero byte) on the selection.
    static void setText(Selection selection, const std::string& text);
    // Once Dear ImGui's platform backend is set up: its copies are followed, so that the editor
    // knows when the clipboard is its own.
    static void followCopies();
    // Before GLFW ends: the clipboard's text, where the editor holds it, is handed to a clipboard
    // manager (SAVE_TARGETS, on X11), which has about a second to take it; GLFW then waits for
    // none that did not.
    static void handOver();

private:
    // A request on the platform's own connection, as each platform's unit makes it.
    class Transfer;
    struct EndTransfer {
        void operator()(Transfer* transfer) const;
    };
    using TransferPtr = std::unique_ptr<Transfer, EndTransfer>;
    // A transfer of the platform's, or none where the platform has no connection of its own.
    static TransferPtr startTransfer(Selection selection);
    // Steps the transfer on without waiting; fills `text` or `failed` once done.
    static State step(Transfer& transfer, std::string& text, std::string& failed);
    // Where the platform has a primary selection.
    static void setPrimary(const std::string& text);
    // Right after a copy to the clipboard.
    static void noteOwnCopy();
    // Once, before the window is first drawn: where the platform follows who holds the clipboard
    // (on Wayland, the editor's own data device).
    static void listen();

    TransferPtr transfer;
    // An answer come at once, handed out by the next poll().
    State answered = State::Idle;
    std::string text;
    std::string why;
};
