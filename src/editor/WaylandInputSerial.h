#pragma once

#include <cstdint>

struct wl_seat;
struct wl_pointer;
struct wl_keyboard;

// The serial of the latest input the compositor gave the editor (a key, a button, the pointer
// or the keyboard coming in), which a request such as setting a selection must name. GLFW keeps
// its own to itself, so the editor has a pointer and a keyboard of its own on the seat, which
// the compositor tells the same events with the same serials. They and the seat have their
// events on the display's default queue, which GLFW dispatches with its own as they come: the
// serial is always the latest, and nothing piles up while the editor waits.
class WaylandInputSerial {
public:
    WaylandInputSerial() = default;
    WaylandInputSerial(const WaylandInputSerial&) = delete;
    WaylandInputSerial& operator=(const WaylandInputSerial&) = delete;

    // Follows the seat's pointer and keyboard, as they come and go, from now on.
    void follow(wl_seat* seat);
    // 0 before any input.
    uint32_t latest() const
    {
        return serial;
    }

    // For the listeners: the seat's devices as it has them now, and an input's serial.
    void capabilities(uint32_t has);
    void input(uint32_t from)
    {
        serial = from;
    }

private:
    wl_seat* seat = nullptr;
    wl_pointer* pointer = nullptr;
    wl_keyboard* keyboard = nullptr;
    uint32_t serial = 0;
};
