// The clipboard on X11: the editor asks for the selection on a connection of its own, which it
// reads without waiting, since GLFW's own request waits for the owner with no deadline. Where
// GLFW runs on Wayland instead, ClipboardWayland.cpp's request.

#include "Clipboard.h"
#include "ClipboardText.h"
#if VELKOR_CLIPBOARD_WAYLAND
#include "ClipboardWayland.h"
#endif

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;
// How long the owner may take to answer, and between the parts of a large text.
constexpr auto kAnswerTime = std::chrono::seconds(1);
// A text longer than this is not taken in: the editor could not hold it anyway.
constexpr std::size_t kLargestText = 16u << 20;
// The forms asked for, in turn, while the owner refuses: text as UTF-8, as Latin-1 (the ICCCM's
// STRING), as the owner likes.
constexpr std::array<const char*, 3> kTargetNames = {"UTF8_STRING", "STRING", "TEXT"};
// The properties the answers come in take turns, so that a late answer to a request given up
// is not taken for the answer to the next.
constexpr std::size_t kProperties = 4;

struct OwnConnection {
    Display* display = nullptr;
    Window window = None;
    std::array<Atom, kTargetNames.size()> targets{};
    std::array<Atom, kProperties> properties{};
    Atom clipboard = None;
    Atom incr = None;
    Atom utf8String = None;
    Atom compoundText = None;
    std::size_t nextProperty = 0;
    // The window that held the clipboard right after the editor's last copy (GLFW's own).
    Window ownCopy = None;

    ~OwnConnection()
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }
};

// The editor's own connection to GLFW's X server, opened on the first request; none where GLFW
// has no X11 display (not started, another platform) or the server takes no more clients.
OwnConnection* connection()
{
    static OwnConnection c;
    static bool failed = false;
    if (c.display != nullptr || failed)
        return c.display != nullptr ? &c : nullptr;
    Display* const glfwDisplay = glfwGetX11Display();
    if (glfwDisplay == nullptr)
        return nullptr;
    c.display = XOpenDisplay(DisplayString(glfwDisplay));
    if (c.display == nullptr) {
        failed = true;
        return nullptr;
    }
    // Never mapped: it only receives the answers, and the parts of a large one.
    c.window = XCreateSimpleWindow(c.display, DefaultRootWindow(c.display), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(c.display, c.window, PropertyChangeMask);
    for (std::size_t i = 0; i < kTargetNames.size(); ++i)
        c.targets[i] = XInternAtom(c.display, kTargetNames[i], False);
    for (std::size_t i = 0; i < kProperties; ++i) {
        const std::string name = "VELKOR_PASTE_" + std::to_string(i);
        c.properties[i] = XInternAtom(c.display, name.c_str(), False);
    }
    c.clipboard = XInternAtom(c.display, "CLIPBOARD", False);
    c.incr = XInternAtom(c.display, "INCR", False);
    c.utf8String = c.targets[0];
    c.compoundText = XInternAtom(c.display, "COMPOUND_TEXT", False);
    return &c;
}

// Appends the 8-bit property's bytes to `into` and deletes it, which asks an INCR owner for the
// next part; `type` is the property's type.
bool takeProperty(OwnConnection& c, Atom property, Atom& type, std::string& into)
{
    // In 32-bit units, as the server counts.
    constexpr long kPart = 1 << 20;
    long offset = 0;
    for (;;) {
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(c.display, c.window, property, offset, kPart, False, AnyPropertyType,
                               &type, &format, &items, &after, &data) != Success)
            return false;
        if (format == 8 && data != nullptr)
            into.append(reinterpret_cast<const char*>(data), items);
        if (data != nullptr)
            XFree(data);
        if (after == 0 || format != 8 || into.size() > kLargestText)
            break;
        offset += static_cast<long>(items / 4);
    }
    XDeleteProperty(c.display, c.window, property);
    return true;
}

// The text in the form the owner gave it, as UTF-8.
std::string utf8Text(OwnConnection& c, Atom type, std::string bytes)
{
    if (type == XA_STRING)
        return utf8OfLatin1(bytes);
    if (type != c.compoundText)
        return bytes;
    XTextProperty property{};
    property.value = reinterpret_cast<unsigned char*>(bytes.data());
    property.encoding = type;
    property.format = 8;
    property.nitems = bytes.size();
    char** list = nullptr;
    int count = 0;
    std::string text;
    if (Xutf8TextPropertyToTextList(c.display, &property, &list, &count) >= Success) {
        // The list's items were parted by zero bytes.
        for (int i = 0; i < count; ++i)
            text += (i > 0 ? std::string(1, '\0') : std::string()) + list[i];
        XFreeStringList(list);
    }
    return text;
}

} // namespace

class X11Paste {
public:
    X11Paste(OwnConnection& c, Atom selection)
        : c(c), selection(selection), property(c.properties[c.nextProperty++ % kProperties])
    {
        ask();
    }

    Clipboard::State step(std::string& text, std::string& failed);

private:
    void ask()
    {
        XDeleteProperty(c.display, c.window, property);
        XConvertSelection(c.display, selection, c.targets[target], property, c.window, CurrentTime);
        XFlush(c.display);
        deadline = Clock::now() + kAnswerTime;
    }
    Clipboard::State answered(std::string& text);
    static Clipboard::State tooLarge(std::string& failed)
    {
        failed = "Paste refused: the clipboard holds more than " + std::to_string(kLargestText) +
                 " bytes";
        return Clipboard::State::Failed;
    }

    OwnConnection& c;
    Atom selection;
    Atom property;
    std::size_t target = 0;
    bool incremental = false;
    Atom type = None;
    std::string bytes;
    Clock::time_point deadline;
};

Clipboard::State X11Paste::answered(std::string& text)
{
    text = utf8Text(c, type, std::move(bytes));
    return Clipboard::State::Arrived;
}

Clipboard::State X11Paste::step(std::string& text, std::string& failed)
{
    while (XPending(c.display) > 0) {
        XEvent event;
        XNextEvent(c.display, &event);
        if (event.type == SelectionNotify) {
            const XSelectionEvent& notice = event.xselection;
            if (notice.property != None && notice.property != property) {
                // An answer to a request given up.
                XDeleteProperty(c.display, c.window, notice.property);
                continue;
            }
            if (incremental || notice.selection != selection || notice.target != c.targets[target])
                continue;
            if (notice.property == None) {
                // Refused, or nobody holds the selection: the next form, then nothing to paste.
                if (++target < c.targets.size()) {
                    ask();
                    continue;
                }
                text.clear();
                return Clipboard::State::Arrived;
            }
            if (!takeProperty(c, property, type, bytes))
                continue;
            if (bytes.size() > kLargestText)
                return tooLarge(failed);
            if (type != c.incr)
                return answered(text);
            // The owner sends the text in parts: each comes as a new value of the property,
            // taken and deleted, until an empty one.
            incremental = true;
            bytes.clear();
            deadline = Clock::now() + kAnswerTime;
        } else if (event.type == PropertyNotify && incremental &&
                   event.xproperty.atom == property && event.xproperty.state == PropertyNewValue) {
            const std::size_t before = bytes.size();
            if (!takeProperty(c, property, type, bytes))
                continue;
            if (bytes.size() == before)
                return answered(text);
            if (bytes.size() > kLargestText)
                return tooLarge(failed);
            deadline = Clock::now() + kAnswerTime;
        }
    }
    if (Clock::now() < deadline)
        return Clipboard::State::Waiting;
    failed = Clipboard::kNoAnswer;
    return Clipboard::State::Failed;
}

// X11's request, or Wayland's where GLFW runs there.
class Clipboard::Transfer {
public:
    std::unique_ptr<X11Paste> x11;
#if VELKOR_CLIPBOARD_WAYLAND
    std::unique_ptr<WaylandPaste> wayland;
#endif
};

namespace {

bool onWayland()
{
#if VELKOR_CLIPBOARD_WAYLAND
    return WaylandPaste::active();
#else
    return false;
#endif
}

} // namespace

void Clipboard::EndTransfer::operator()(Transfer* transfer) const
{
    delete transfer;
}

Clipboard::TransferPtr Clipboard::startTransfer(Selection selection)
{
    TransferPtr transfer(new Transfer);
#if VELKOR_CLIPBOARD_WAYLAND
    if (WaylandPaste::active()) {
        transfer->wayland = WaylandPaste::start(selection == Selection::Primary);
        return transfer->wayland != nullptr ? std::move(transfer) : nullptr;
    }
#endif
    OwnConnection* const c = connection();
    if (c == nullptr)
        return nullptr;
    const Atom atom = selection == Selection::Clipboard ? c->clipboard : XA_PRIMARY;
    transfer->x11 = std::make_unique<X11Paste>(*c, atom);
    return transfer;
}

Clipboard::State Clipboard::step(Transfer& transfer, std::string& text, std::string& failed)
{
#if VELKOR_CLIPBOARD_WAYLAND
    if (transfer.wayland != nullptr)
        return transfer.wayland->step(text, failed);
#endif
    return transfer.x11->step(text, failed);
}

void Clipboard::listen()
{
#if VELKOR_CLIPBOARD_WAYLAND
    if (WaylandPaste::active())
        WaylandPaste::listen();
#endif
}

void Clipboard::noteOwnCopy()
{
#if VELKOR_CLIPBOARD_WAYLAND
    if (WaylandPaste::active())
        return WaylandPaste::noteOwnCopy();
#endif
    if (OwnConnection* const c = connection())
        c->ownCopy = XGetSelectionOwner(c->display, c->clipboard);
}

void Clipboard::handOver()
{
    // Wayland has no clipboard manager of its own to hand the text to.
    OwnConnection* const c = onWayland() ? nullptr : connection();
    if (c == nullptr || c->ownCopy == None ||
        XGetSelectionOwner(c->display, c->clipboard) != c->ownCopy)
        return;
    const Atom manager = XInternAtom(c->display, "CLIPBOARD_MANAGER", False);
    const Atom saveTargets = XInternAtom(c->display, "SAVE_TARGETS", False);
    if (XGetSelectionOwner(c->display, manager) == None)
        return;
    XConvertSelection(c->display, manager, saveTargets, None, c->window, CurrentTime);
    XFlush(c->display);
    const auto deadline = Clock::now() + kAnswerTime;
    while (Clock::now() < deadline) {
        // GLFW answers the manager's requests for the text.
        glfwWaitEventsTimeout(0.01);
        while (XPending(c->display) > 0) {
            XEvent event;
            XNextEvent(c->display, &event);
            if (event.type == SelectionNotify && event.xselection.target == saveTargets)
                return;
        }
    }
    // Let go, so that GLFW's own hand-over at its end finds nothing to hand and does not wait.
    XSetSelectionOwner(c->display, c->clipboard, None, CurrentTime);
    XSync(c->display, False);
}

void Clipboard::setPrimary(const std::string& text)
{
#if VELKOR_CLIPBOARD_WAYLAND
    if (WaylandPaste::active()) {
        WaylandPaste::setPrimary(text);
        return;
    }
#endif
    if (glfwGetX11Display() != nullptr)
        glfwSetX11SelectionString(text.c_str());
}
