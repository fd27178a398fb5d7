// A pointer and a keyboard for a headless wlroots compositor, which has no input devices: a
// virtual pointer and a virtual keyboard on the compositor's seat (the wlr-virtual-pointer and
// virtual-keyboard protocols), the keyboard with the US layout's keymap, so that a key reaches
// clients as the key it is on a real keyboard (GLFW names keys by their place, not by the
// keymap's symbol). Driven by lines on standard input, each answered with "done" once the
// compositor has taken it:
//   move X Y WIDTH HEIGHT   the pointer to (X, Y) of an output layout WIDTH x HEIGHT
//   press / release         the left button; "press middle" / "release middle" the middle one
//   type TEXT               the rest of the line, a key a character (printable ASCII)
//   key NAME                the key of the XKB keysym NAME (Return, BackSpace, Escape...)
//   ctrl NAME               the same with Control held
//   shift NAME              the same with Shift held
// Prints "ready" once both devices exist; ends with its standard input.

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <utility>

#include <linux/input-event-codes.h>

namespace {

// The protocols' interfaces, as wayland-scanner would describe them: the requests only, in the
// protocols' order, since a request's opcode is its place.
extern const wl_interface virtualPointerInterface;
extern const wl_interface virtualKeyboardInterface;

const wl_interface* kCreatePointerTypes[] = {&wl_seat_interface, &virtualPointerInterface};
const wl_message kPointerManagerRequests[] = {
    {"create_virtual_pointer", "?on", kCreatePointerTypes},
    {"destroy", "", nullptr},
};
const wl_interface pointerManagerInterface = {"zwlr_virtual_pointer_manager_v1", 1, 2,
                                              kPointerManagerRequests,           0, nullptr};

const wl_message kPointerRequests[] = {
    {"motion", "uff", nullptr},   {"motion_absolute", "uuuuu", nullptr},
    {"button", "uuu", nullptr},   {"axis", "uuf", nullptr},
    {"frame", "", nullptr},       {"axis_source", "u", nullptr},
    {"axis_stop", "uu", nullptr}, {"axis_discrete", "uufi", nullptr},
    {"destroy", "", nullptr},
};
const wl_interface virtualPointerInterface = {"zwlr_virtual_pointer_v1", 1, 9,
                                              kPointerRequests,          0, nullptr};
enum PointerRequest : uint32_t { kMotionAbsolute = 1, kButton = 2, kFrame = 4, kPointerGone = 8 };

const wl_interface* kCreateKeyboardTypes[] = {&wl_seat_interface, &virtualKeyboardInterface};
const wl_message kKeyboardManagerRequests[] = {
    {"create_virtual_keyboard", "on", kCreateKeyboardTypes},
};
const wl_interface keyboardManagerInterface = {"zwp_virtual_keyboard_manager_v1", 1, 1,
                                               kKeyboardManagerRequests,          0, nullptr};

const wl_message kKeyboardRequests[] = {
    {"keymap", "uhu", nullptr},
    {"key", "uuu", nullptr},
    {"modifiers", "uuuu", nullptr},
    {"destroy", "", nullptr},
};
const wl_interface virtualKeyboardInterface = {"zwp_virtual_keyboard_v1", 1, 4,
                                               kKeyboardRequests,         0, nullptr};
enum KeyboardRequest : uint32_t { kKeymap = 0, kKey = 1, kModifiers = 2, kKeyboardGone = 3 };

struct Globals {
    wl_seat* seat = nullptr;
    wl_proxy* pointers = nullptr;
    wl_proxy* keyboards = nullptr;
};

void global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    Globals& globals = *static_cast<Globals*>(data);
    const auto bind = [&](const wl_interface& bound) {
        return static_cast<wl_proxy*>(wl_registry_bind(registry, name, &bound, 1));
    };
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && globals.seat == nullptr)
        globals.seat = reinterpret_cast<wl_seat*>(bind(wl_seat_interface));
    else if (std::strcmp(interface, pointerManagerInterface.name) == 0)
        globals.pointers = bind(pointerManagerInterface);
    else if (std::strcmp(interface, keyboardManagerInterface.name) == 0)
        globals.keyboards = bind(keyboardManagerInterface);
}

void globalRemoved(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener = {global, globalRemoved};

// A key as the keymap has it: its evdev code, and whether Shift gives the symbol.
struct Key {
    uint32_t code;
    bool shifted;
};

class Input {
public:
    Input(wl_display* display, wl_proxy* pointer, wl_proxy* keyboard)
        : display(display), pointer(pointer), keyboard(keyboard)
    {
    }

    bool loadKeymap();
    bool command(const char* line);
    void end();

private:
    uint32_t now()
    {
        timespec time{};
        clock_gettime(CLOCK_MONOTONIC, &time);
        return static_cast<uint32_t>(time.tv_sec * 1000 + time.tv_nsec / 1000000);
    }
    void tap(Key key, bool control = false, bool shift = false);
    void keyEvent(uint32_t code, bool down)
    {
        wl_proxy_marshal(keyboard, kKey, now(), code, down ? 1u : 0u);
    }
    void modifier(uint32_t code, uint32_t mask, bool down)
    {
        keyEvent(code, down);
        held = down ? held | mask : held & ~mask;
        wl_proxy_marshal(keyboard, kModifiers, held, 0u, 0u, 0u);
    }

    wl_display* display;
    wl_proxy* pointer;
    wl_proxy* keyboard;
    xkb_keymap* keymap = nullptr;
    uint32_t shiftMask = 0;
    uint32_t controlMask = 0;
    uint32_t held = 0;
    std::map<xkb_keysym_t, Key> keys;
};

bool Input::loadKeymap()
{
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names names = {"evdev", "pc105", "us", "", ""};
    keymap = context != nullptr
                 ? xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS)
                 : nullptr;
    if (keymap == nullptr)
        return false;
    shiftMask = 1u << xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_SHIFT);
    controlMask = 1u << xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_CTRL);
    // Each symbol's first key: level 1 plain, level 2 with Shift.
    for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap);
         code <= xkb_keymap_max_keycode(keymap); ++code)
        for (xkb_level_index_t level = 0; level < 2; ++level) {
            const xkb_keysym_t* symbols = nullptr;
            if (xkb_keymap_key_get_syms_by_level(keymap, code, 0, level, &symbols) == 1)
                keys.emplace(symbols[0], Key{code - 8, level == 1});
        }
    char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    const std::size_t size = std::strlen(text) + 1;
    const int fd = memfd_create("keymap", MFD_CLOEXEC);
    const bool written = fd >= 0 && write(fd, text, size) == static_cast<ssize_t>(size);
    std::free(text);
    if (!written)
        return false;
    wl_proxy_marshal(keyboard, kKeymap, static_cast<uint32_t>(XKB_KEYMAP_FORMAT_TEXT_V1), fd,
                     static_cast<uint32_t>(size));
    close(fd);
    return wl_display_roundtrip(display) >= 0;
}

void Input::tap(Key key, bool control, bool shift)
{
    if (control)
        modifier(KEY_LEFTCTRL, controlMask, true);
    if (key.shifted || shift)
        modifier(KEY_LEFTSHIFT, shiftMask, true);
    keyEvent(key.code, true);
    wl_display_roundtrip(display);
    // As long as a person's tap, so that a client that reads keys once a frame sees it.
    usleep(30000);
    keyEvent(key.code, false);
    if (key.shifted || shift)
        modifier(KEY_LEFTSHIFT, shiftMask, false);
    if (control)
        modifier(KEY_LEFTCTRL, controlMask, false);
    wl_display_roundtrip(display);
}

bool Input::command(const char* line)
{
    unsigned int x = 0;
    unsigned int y = 0;
    unsigned int width = 0;
    unsigned int height = 0;
    std::string rest(line);
    if (!rest.empty() && rest.back() == '\n')
        rest.pop_back();
    if (std::sscanf(line, "move %u %u %u %u", &x, &y, &width, &height) == 4) {
        wl_proxy_marshal(pointer, kMotionAbsolute, now(), x, y, width, height);
        wl_proxy_marshal(pointer, kFrame);
    } else if (rest == "press" || rest == "release" || rest == "press middle" ||
               rest == "release middle") {
        const uint32_t button = rest.size() > 8 ? BTN_MIDDLE : BTN_LEFT;
        wl_proxy_marshal(pointer, kButton, now(), button, rest[0] == 'p' ? 1u : 0u);
        wl_proxy_marshal(pointer, kFrame);
    } else if (rest.compare(0, 5, "type ") == 0) {
        for (const char ch : rest.substr(5)) {
            const auto key = keys.find(xkb_utf32_to_keysym(static_cast<unsigned char>(ch)));
            if (key == keys.end())
                return false;
            tap(key->second);
        }
    } else if (rest.compare(0, 4, "key ") == 0 || rest.compare(0, 5, "ctrl ") == 0 ||
               rest.compare(0, 6, "shift ") == 0) {
        const bool control = rest[0] == 'c';
        const bool shift = rest[0] == 's';
        const std::string name = rest.substr(rest.find(' ') + 1);
        const auto key = keys.find(xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_NO_FLAGS));
        if (key == keys.end())
            return false;
        tap(key->second, control, shift);
    } else {
        return false;
    }
    return wl_display_roundtrip(display) >= 0;
}

void Input::end()
{
    wl_proxy_marshal(pointer, kPointerGone);
    wl_proxy_destroy(pointer);
    wl_proxy_marshal(keyboard, kKeyboardGone);
    wl_proxy_destroy(keyboard);
    wl_display_roundtrip(display);
}

} // namespace

int main()
{
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "virtual_input: no Wayland display\n");
        return 1;
    }
    Globals globals;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &globals);
    wl_display_roundtrip(display);
    if (globals.seat == nullptr || globals.pointers == nullptr || globals.keyboards == nullptr) {
        std::fprintf(stderr, "virtual_input: the compositor offers no virtual devices\n");
        return 1;
    }
    wl_proxy* pointer = wl_proxy_marshal_constructor(globals.pointers, 0, &virtualPointerInterface,
                                                     globals.seat, nullptr);
    wl_proxy* keyboard = wl_proxy_marshal_constructor(
        globals.keyboards, 0, &virtualKeyboardInterface, globals.seat, nullptr);
    Input input(display, pointer, keyboard);
    if (pointer == nullptr || keyboard == nullptr || !input.loadKeymap()) {
        std::fprintf(stderr, "virtual_input: no devices made\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    char line[1024];
    while (std::fgets(line, sizeof line, stdin) != nullptr) {
        if (!input.command(line)) {
            std::fprintf(stderr, "virtual_input: cannot do %s", line);
            return 1;
        }
        std::printf("done\n");
        std::fflush(stdout);
    }
    input.end();
    wl_display_disconnect(display);
    return 0;
}
