#pragma once

#include "Clipboard.h"

#include <chrono>
#include <memory>
#include <string>

// A paste on Wayland. GLFW reads the clipboard owner's pipe with no deadline, so the editor
// follows the clipboard on a data device of its own (on GLFW's connection, with an event queue of
// its own, so that GLFW's events stay GLFW's) and reads the owner's pipe without waiting.
class WaylandPaste {
public:
    // Whether GLFW runs on Wayland.
    static bool active();
    // Makes the editor's data device, which from then on is told of each new clipboard.
    static void listen();
    // Asks the clipboard's owner for its text; none where the editor holds the clipboard itself
    // (GLFW has its text at hand), the compositor has no clipboard, or for the primary selection.
    static std::unique_ptr<WaylandPaste> start(bool primary);
    // Right after the editor's own copy: its offer is known as the editor's own.
    static void noteOwnCopy();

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
