#include "ClipboardWayland.h"
#include "ClipboardText.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_WAYLAND
#include <GLFW/glfw3native.h>

#include <wayland-client.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <map>
#include <vector>

namespace {

// How long the owner may take to answer, and between the parts of its text.
constexpr auto kAnswerTime = std::chrono::seconds(1);
// As on X11: a text longer than this is not taken in.
constexpr std::size_t kLargestText = 16u << 20;
// The forms asked for, the first the owner offers: UTF-8, then X11's names for text (STRING
// being Latin-1).
constexpr std::array<const char*, 4> kTypes = {"text/plain;charset=utf-8", "UTF8_STRING", "TEXT",
                                               "STRING"};

// The editor's data device and the offers the compositor has made it.
struct Device {
    wl_display* display = nullptr;
    wl_event_queue* queue = nullptr;
    wl_seat* seat = nullptr;
    wl_data_device_manager* manager = nullptr;
    wl_data_device* device = nullptr;
    // Each offer's forms, as the compositor lists them.
    std::map<wl_data_offer*, std::vector<std::string>> offers;
    // The clipboard's offer, or none while nobody holds the clipboard.
    wl_data_offer* selection = nullptr;
    // The offer of the editor's own last copy.
    wl_data_offer* ownCopy = nullptr;

    void forget(wl_data_offer* offer)
    {
        if (offer == nullptr)
            return;
        offers.erase(offer);
        wl_data_offer_destroy(offer);
    }
};

Device& device()
{
    static Device d;
    return d;
}

void offered(void*, wl_data_offer* offer, const char* type)
{
    const auto found = device().offers.find(offer);
    if (found != device().offers.end())
        found->second.emplace_back(type);
}
void sourceActions(void*, wl_data_offer*, uint32_t) {}
void action(void*, wl_data_offer*, uint32_t) {}
const wl_data_offer_listener kOfferListener = {offered, sourceActions, action};

void dataOffer(void*, wl_data_device*, wl_data_offer* offer)
{
    device().offers[offer];
    wl_data_offer_add_listener(offer, &kOfferListener, nullptr);
}
// Drag and drop: not taken, so its offer is let go at once.
void enter(void*, wl_data_device*, uint32_t, wl_surface*, wl_fixed_t, wl_fixed_t,
           wl_data_offer* offer)
{
    device().forget(offer);
}
void leave(void*, wl_data_device*) {}
void motion(void*, wl_data_device*, uint32_t, wl_fixed_t, wl_fixed_t) {}
void drop(void*, wl_data_device*) {}
void selected(void*, wl_data_device*, wl_data_offer* offer)
{
    Device& d = device();
    if (d.selection != offer)
        d.forget(d.selection);
    d.selection = offer;
}
const wl_data_device_listener kDeviceListener = {dataOffer, enter, leave, motion, drop, selected};

void global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    Device& d = device();
    if (d.seat == nullptr && std::strcmp(interface, wl_seat_interface.name) == 0)
        d.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (d.manager == nullptr &&
             std::strcmp(interface, wl_data_device_manager_interface.name) == 0)
        d.manager = static_cast<wl_data_device_manager*>(
            wl_registry_bind(registry, name, &wl_data_device_manager_interface, 1));
}
void globalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {global, globalRemove};

// Takes in the compositor's events for the editor's queue that have come, without waiting.
void takeEvents(Device& d)
{
    while (wl_display_prepare_read_queue(d.display, d.queue) != 0)
        wl_display_dispatch_queue_pending(d.display, d.queue);
    wl_display_flush(d.display);
    pollfd ready{wl_display_get_fd(d.display), POLLIN, 0};
    if (poll(&ready, 1, 0) > 0)
        wl_display_read_events(d.display);
    else
        wl_display_cancel_read(d.display);
    wl_display_dispatch_queue_pending(d.display, d.queue);
}

} // namespace

bool WaylandPaste::active()
{
    return glfwGetPlatform() == GLFW_PLATFORM_WAYLAND;
}

void WaylandPaste::listen()
{
    Device& d = device();
    if (d.display != nullptr)
        return;
    d.display = glfwGetWaylandDisplay();
    if (d.display == nullptr)
        return;
    d.queue = wl_display_create_queue(d.display);
    // The registry's events, and so those of all made from it, on the editor's queue.
    auto* const wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(d.display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), d.queue);
    wl_registry* const registry = wl_display_get_registry(wrapper);
    wl_proxy_wrapper_destroy(wrapper);
    wl_registry_add_listener(registry, &kRegistryListener, nullptr);
    wl_display_roundtrip_queue(d.display, d.queue);
    if (d.seat != nullptr && d.manager != nullptr) {
        d.device = wl_data_device_manager_get_data_device(d.manager, d.seat);
        wl_data_device_add_listener(d.device, &kDeviceListener, nullptr);
        wl_display_flush(d.display);
    }
}

void WaylandPaste::noteOwnCopy()
{
    Device& d = device();
    if (d.device == nullptr)
        return;
    // GLFW's new offer goes out, and the compositor's word of it comes back, before this ends.
    wl_display_roundtrip_queue(d.display, d.queue);
    d.ownCopy = d.selection;
}

std::unique_ptr<WaylandPaste> WaylandPaste::start(bool primary)
{
    Device& d = device();
    if (primary || d.device == nullptr)
        return nullptr;
    takeEvents(d);
    if (d.selection == nullptr)
        return std::unique_ptr<WaylandPaste>(new WaylandPaste(-1, false));
    if (d.selection == d.ownCopy)
        return nullptr;
    const std::vector<std::string>& types = d.offers[d.selection];
    for (const char* type : kTypes) {
        bool offers = false;
        for (const std::string& t : types)
            offers = offers || t == type;
        if (!offers)
            continue;
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            return std::unique_ptr<WaylandPaste>(new WaylandPaste(-1, false));
        fcntl(ends[0], F_SETFL, O_NONBLOCK);
        wl_data_offer_receive(d.selection, type, ends[1]);
        wl_display_flush(d.display);
        close(ends[1]);
        return std::unique_ptr<WaylandPaste>(
            new WaylandPaste(ends[0], std::strcmp(type, "STRING") == 0));
    }
    // No text among its forms: nothing to paste.
    return std::unique_ptr<WaylandPaste>(new WaylandPaste(-1, false));
}

WaylandPaste::WaylandPaste(int fd, bool latin1)
    : fd(fd), latin1(latin1), deadline(Clock::now() + kAnswerTime)
{
}

WaylandPaste::~WaylandPaste()
{
    if (fd >= 0)
        close(fd);
}

Clipboard::State WaylandPaste::step(std::string& text, std::string& failed)
{
    if (Device& d = device(); d.display != nullptr)
        wl_display_flush(d.display);
    while (fd >= 0) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 0) <= 0)
            break;
        char part[65536];
        const ssize_t got = read(fd, part, sizeof part);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno == EAGAIN)
            break;
        if (got <= 0) {
            // The whole text, or as much as the owner gave before an error.
            close(fd);
            fd = -1;
            break;
        }
        bytes.append(part, static_cast<std::size_t>(got));
        if (bytes.size() > kLargestText) {
            failed = "Paste refused: the clipboard holds more than " +
                     std::to_string(kLargestText) + " bytes";
            return Clipboard::State::Failed;
        }
        deadline = Clock::now() + kAnswerTime;
    }
    if (fd < 0) {
        text = latin1 ? utf8OfLatin1(bytes) : std::move(bytes);
        return Clipboard::State::Arrived;
    }
    if (Clock::now() < deadline)
        return Clipboard::State::Waiting;
    failed = Clipboard::kNoAnswer;
    return Clipboard::State::Failed;
}
