#pragma once

#include "Clipboard.h"

#include <chrono>
#include <memory>
#include <string>

// A paste on Wayland. GLFW reads the clipboard owner's pipe with no deadline, so the editor
// follows the clipboard on a data device of its own (on GLFW's connection, with an event queue of
// its own, so that GLFW's events stay GLFW's) and reads the owner's pipe without waiting. The
// primary selection, which GLFW does not know, the same way on a primary selection device of
// the editor's own, where the compositor has one; it also offers the editor's own.
class WaylandPaste {
public:
    // Whether GLFW runs on Wayland.
    static bool active();
    // Makes the editor's data device and primary selection device, which from then on are told
    // of each new clipboard and primary selection.
    static void listen();
    // Asks the owner of the clipboard or the primary selection for its text; none where the
    // editor holds the clipboard itself (GLFW has its text at hand) or the compositor has no
    // such selection. The editor's own primary selection comes through its pipe like another's.
    static std::unique_ptr<WaylandPaste> start(bool primary);
    // Right after the editor's own copy: its offer is known as the editor's own.
    static void noteOwnCopy();
    // Offers `text` as the primary selection, in the name of the latest input; false where the
    // compositor has no primary selection.
    static bool setPrimary(const std::string& text);

    ~WaylandPaste();
    WaylandPaste(const WaylandPaste&) = delete;
    WaylandPaste& operator=(const WaylandPaste&) = delete;

    // Reads what the owner has written so far, without waiting.
    Clipboard::State step(std::string& text, std::string& failed);

private:
    using Clock = std::chrono::steady_clock;
    // `fd` the pipe's end to read, or -1 where there is nothing to paste.
    WaylandPaste(int fd, bool latin1);

    int fd;
    // Whether the owner gives Latin-1 (STRING), not UTF-8.
    bool latin1;
    std::string bytes;
    Clock::time_point deadline;
};
