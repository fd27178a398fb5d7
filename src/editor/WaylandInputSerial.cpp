/*
 * Turns the input events of one Wayland seat into a single remembered serial. follow() listens to
 * the seat, whose capability events reach capabilities(), which makes or drops the pointer and the
 * keyboard. Their listeners pass the serial of each event that carries one to input(), which
 * overwrites the last. Nothing here dispatches events: the serial moves on only while the default
 * queue is dispatched.
 */
#include "WaylandInputSerial.h"

#include <wayland-client.h>

#include <unistd.h>

namespace {

// `data` is the `this` given with each listener, so the object must stay at its address while
// events can arrive.
WaylandInputSerial& of(void* data)
{
    return *static_cast<WaylandInputSerial*>(data);
}

void pointerEnter(void* data, wl_pointer*, uint32_t serial, wl_surface*, wl_fixed_t, wl_fixed_t)
{
    of(data).input(serial);
}
void pointerLeave(void* data, wl_pointer*, uint32_t serial, wl_surface*)
{
    of(data).input(serial);
}
void pointerButton(void* data, wl_pointer*, uint32_t serial, uint32_t, uint32_t, uint32_t)
{
    of(data).input(serial);
}
// The seat is bound at version 1, whose events these are; the others stay empty (never sent).
wl_pointer_listener pointerListener()
{
    wl_pointer_listener listener{};
    listener.enter = pointerEnter;
    listener.leave = pointerLeave;
    // Motion and axis carry a time, not a serial, so they are dropped; libwayland aborts on an
    // event whose handler is null, hence the empty functions.
    listener.motion = [](void*, wl_pointer*, uint32_t, wl_fixed_t, wl_fixed_t) {};
    listener.button = pointerButton;
    listener.axis = [](void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {};
    return listener;
}
// Static, because libwayland keeps the pointer to the listener and not a copy.
const wl_pointer_listener kPointerListener = pointerListener();

// The descriptor belongs to the receiver, so each keymap event would leak one if it were left
// open.
void keymap(void*, wl_keyboard*, uint32_t, int32_t fd, uint32_t)
{
    // GLFW reads the keymap from its own keyboard's.
    close(fd);
}
void keyboardEnter(void* data, wl_keyboard*, uint32_t serial, wl_surface*, wl_array*)
{
    of(data).input(serial);
}
void keyboardLeave(void* data, wl_keyboard*, uint32_t serial, wl_surface*)
{
    of(data).input(serial);
}
void key(void* data, wl_keyboard*, uint32_t serial, uint32_t, uint32_t, uint32_t)
{
    of(data).input(serial);
}
void modifiers(void* data, wl_keyboard*, uint32_t serial, uint32_t, uint32_t, uint32_t, uint32_t)
{
    of(data).input(serial);
}
wl_keyboard_listener keyboardListener()
{
    wl_keyboard_listener listener{};
    listener.keymap = keymap;
    listener.enter = keyboardEnter;
    listener.leave = keyboardLeave;
    listener.key = key;
    listener.modifiers = modifiers;
    return listener;
}
const wl_keyboard_listener kKeyboardListener = keyboardListener();

void seatCapabilities(void* data, wl_seat*, uint32_t has)
{
    of(data).capabilities(has);
}
wl_seat_listener seatListener()
{
    wl_seat_listener listener{};
    listener.capabilities = seatCapabilities;
    return listener;
}
const wl_seat_listener kSeatListener = seatListener();

} // namespace

void WaylandInputSerial::follow(wl_seat* followed)
{
    // Only the first seat that is not null is followed.
    if (seat != nullptr || followed == nullptr)
        return;
    seat = followed;
    // A null queue means the display's default one. This comes before any device is made, since
    // new proxies inherit the seat's queue.
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(seat), nullptr);
    wl_seat_add_listener(seat, &kSeatListener, this);
}

// `has` is the full set, not a change: 3 makes both devices, and a later 2 drops the pointer and
// keeps the keyboard.
void WaylandInputSerial::capabilities(uint32_t has)
{
    // Made from the seat, the devices have their events on its queue.
    const bool hasPointer = (has & WL_SEAT_CAPABILITY_POINTER) != 0;
    if (hasPointer && pointer == nullptr) {
        pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(pointer, &kPointerListener, this);
    } else if (!hasPointer && pointer != nullptr) {
        wl_pointer_destroy(pointer);
        // Null again, so that a pointer announced later is made anew; the last serial stays.
        pointer = nullptr;
    }
    const bool hasKeyboard = (has & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    if (hasKeyboard && keyboard == nullptr) {
        keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(keyboard, &kKeyboardListener, this);
    } else if (!hasKeyboard && keyboard != nullptr) {
        wl_keyboard_destroy(keyboard);
        keyboard = nullptr;
    }
}
