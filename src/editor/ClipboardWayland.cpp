#include "ClipboardWayland.h"
#include "ClipboardText.h"
#include "SelectionWriter.h"
#include "WaylandInputSerial.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_WAYLAND
#include <GLFW/glfw3native.h>

#include <primary-selection-unstable-v1-client-protocol.h>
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
// being Latin-1); a bare text/plain is UTF-8 as Wayland's programs give it.
constexpr std::array<const char*, 5> kTypes = {"text/plain;charset=utf-8", "UTF8_STRING",
                                               "text/plain", "TEXT", "STRING"};
// The forms the editor's own primary selection is offered in, all UTF-8.
constexpr std::array<const char*, 4> kOfferedTypes = {"text/plain;charset=utf-8", "UTF8_STRING",
                                                      "text/plain", "TEXT"};

// A selection the editor follows, the clipboard or the primary selection: the offers the
// compositor has made for it, whose requests differ with the protocol.
struct Followed {
    using Destroy = void (*)(void* offer);
    using Receive = void (*)(void* offer, const char* type, int fd);
    Followed(Destroy destroy, Receive receive) : destroy(destroy), receive(receive) {}

    Destroy destroy;
    Receive receive;
    // Each offer's forms, as the compositor lists them.
    std::map<void*, std::vector<std::string>> offers;
    // The selection's offer, or none while nobody holds it.
    void* selection = nullptr;
    // The offer of the editor's own last copy.
    void* ownCopy = nullptr;

    void forget(void* offer)
    {
        if (offer == nullptr)
            return;
        offers.erase(offer);
        destroy(offer);
    }
    void made(void* offer)
    {
        offers[offer];
    }
    void offered(void* offer, const char* type)
    {
        const auto found = offers.find(offer);
        if (found != offers.end())
            found->second.emplace_back(type);
    }
    void selected(void* offer)
    {
        if (selection != offer)
            forget(selection);
        selection = offer;
    }
};

// The primary selection the editor offers: its text, and the source that offers it.
struct OwnPrimary {
    zwp_primary_selection_source_v1* source = nullptr;
    std::shared_ptr<const std::string> text;
    // Made at the first request for the text.
    std::unique_ptr<SelectionWriter> writer;

    void end()
    {
        if (source != nullptr)
            zwp_primary_selection_source_v1_destroy(source);
        source = nullptr;
        text.reset();
    }
};

// The editor's data device, its primary selection device where the compositor has one, and the
// offers the compositor has made them.
struct Device {
    wl_display* display = nullptr;
    wl_event_queue* queue = nullptr;
    wl_seat* seat = nullptr;
    wl_data_device_manager* manager = nullptr;
    wl_data_device* device = nullptr;
    zwp_primary_selection_device_manager_v1* primaryManager = nullptr;
    zwp_primary_selection_device_v1* primaryDevice = nullptr;
    Followed clipboard{
        [](void* offer) { wl_data_offer_destroy(static_cast<wl_data_offer*>(offer)); },
        [](void* offer, const char* type, int fd) {
            wl_data_offer_receive(static_cast<wl_data_offer*>(offer), type, fd);
        }};
    Followed primary{[](void* offer) {
                         zwp_primary_selection_offer_v1_destroy(
                             static_cast<zwp_primary_selection_offer_v1*>(offer));
                     },
                     [](void* offer, const char* type, int fd) {
                         zwp_primary_selection_offer_v1_receive(
                             static_cast<zwp_primary_selection_offer_v1*>(offer), type, fd);
                     }};
    WaylandInputSerial serial;
    OwnPrimary ownPrimary;
};

Device& device()
{
    static Device d;
    return d;
}

Followed& followed(void* data)
{
    return *static_cast<Followed*>(data);
}

void offered(void* data, wl_data_offer* offer, const char* type)
{
    followed(data).offered(offer, type);
}
void sourceActions(void*, wl_data_offer*, uint32_t) {}
void action(void*, wl_data_offer*, uint32_t) {}
const wl_data_offer_listener kOfferListener = {offered, sourceActions, action};

void dataOffer(void* data, wl_data_device*, wl_data_offer* offer)
{
    followed(data).made(offer);
    wl_data_offer_add_listener(offer, &kOfferListener, data);
}
// Drag and drop: not taken, so its offer is let go at once.
void enter(void* data, wl_data_device*, uint32_t, wl_surface*, wl_fixed_t, wl_fixed_t,
           wl_data_offer* offer)
{
    followed(data).forget(offer);
}
void leave(void*, wl_data_device*) {}
void motion(void*, wl_data_device*, uint32_t, wl_fixed_t, wl_fixed_t) {}
void drop(void*, wl_data_device*) {}
void selected(void* data, wl_data_device*, wl_data_offer* offer)
{
    followed(data).selected(offer);
}
const wl_data_device_listener kDeviceListener = {dataOffer, enter, leave, motion, drop, selected};

void primaryOffered(void* data, zwp_primary_selection_offer_v1* offer, const char* type)
{
    followed(data).offered(offer, type);
}
const zwp_primary_selection_offer_v1_listener kPrimaryOfferListener = {primaryOffered};

void primaryDataOffer(void* data, zwp_primary_selection_device_v1*,
                      zwp_primary_selection_offer_v1* offer)
{
    followed(data).made(offer);
    zwp_primary_selection_offer_v1_add_listener(offer, &kPrimaryOfferListener, data);
}
void primarySelected(void* data, zwp_primary_selection_device_v1*,
                     zwp_primary_selection_offer_v1* offer)
{
    followed(data).selected(offer);
}
const zwp_primary_selection_device_v1_listener kPrimaryDeviceListener = {primaryDataOffer,
                                                                         primarySelected};

// The editor's own primary selection, asked for by another program (or a paste of the
// editor's own): the writer's thread writes it, whoever reads.
void sendPrimary(void*, zwp_primary_selection_source_v1* source, const char*, int32_t fd)
{
    OwnPrimary& own = device().ownPrimary;
    if (source != own.source || own.text == nullptr) {
        close(fd);
        return;
    }
    if (own.writer == nullptr)
        own.writer = std::make_unique<SelectionWriter>();
    own.writer->write(fd, own.text);
}
// Another program holds the primary selection now.
void primaryCancelled(void*, zwp_primary_selection_source_v1* source)
{
    // A source replaced is destroyed at once and told nothing more.
    OwnPrimary& own = device().ownPrimary;
    if (source == own.source)
        own.end();
}
const zwp_primary_selection_source_v1_listener kSourceListener = {sendPrimary, primaryCancelled};

void global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    Device& d = device();
    if (d.seat == nullptr && std::strcmp(interface, wl_seat_interface.name) == 0)
        d.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (d.manager == nullptr &&
             std::strcmp(interface, wl_data_device_manager_interface.name) == 0)
        d.manager = static_cast<wl_data_device_manager*>(
            wl_registry_bind(registry, name, &wl_data_device_manager_interface, 1));
    else if (d.primaryManager == nullptr &&
             std::strcmp(interface, zwp_primary_selection_device_manager_v1_interface.name) == 0)
        d.primaryManager = static_cast<zwp_primary_selection_device_manager_v1*>(wl_registry_bind(
            registry, name, &zwp_primary_selection_device_manager_v1_interface, 1));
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
    if (d.seat == nullptr)
        return;
    if (d.manager != nullptr) {
        d.device = wl_data_device_manager_get_data_device(d.manager, d.seat);
        wl_data_device_add_listener(d.device, &kDeviceListener, &d.clipboard);
    }
    if (d.primaryManager != nullptr) {
        d.primaryDevice =
            zwp_primary_selection_device_manager_v1_get_device(d.primaryManager, d.seat);
        zwp_primary_selection_device_v1_add_listener(d.primaryDevice, &kPrimaryDeviceListener,
                                                     &d.primary);
        d.serial.follow(d.seat);
    }
    wl_display_flush(d.display);
}

void WaylandPaste::noteOwnCopy()
{
    Device& d = device();
    if (d.device == nullptr)
        return;
    // GLFW's new offer goes out, and the compositor's word of it comes back, before this ends.
    wl_display_roundtrip_queue(d.display, d.queue);
    d.clipboard.ownCopy = d.clipboard.selection;
}

bool WaylandPaste::setPrimary(const std::string& text)
{
    Device& d = device();
    if (d.primaryDevice == nullptr)
        return false;
    OwnPrimary& own = d.ownPrimary;
    // The source offered before goes once the new one holds the selection.
    zwp_primary_selection_source_v1* const before = own.source;
    // Up to its first zero byte, as on X11.
    own.text = std::make_shared<const std::string>(text.c_str());
    own.source = zwp_primary_selection_device_manager_v1_create_source(d.primaryManager);
    // Its requests for the text are answered as they come, also while the editor waits for
    // events: on the queue GLFW dispatches.
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(own.source), nullptr);
    zwp_primary_selection_source_v1_add_listener(own.source, &kSourceListener, nullptr);
    for (const char* type : kOfferedTypes)
        zwp_primary_selection_source_v1_offer(own.source, type);
    zwp_primary_selection_device_v1_set_selection(d.primaryDevice, own.source, d.serial.latest());
    if (before != nullptr)
        zwp_primary_selection_source_v1_destroy(before);
    wl_display_flush(d.display);
    return true;
}

std::unique_ptr<WaylandPaste> WaylandPaste::start(bool primary)
{
    Device& d = device();
    if ((primary ? static_cast<void*>(d.primaryDevice) : d.device) == nullptr)
        return nullptr;
    Followed& f = primary ? d.primary : d.clipboard;
    takeEvents(d);
    if (f.selection == nullptr)
        return std::unique_ptr<WaylandPaste>(new WaylandPaste(-1, false));
    if (f.selection == f.ownCopy)
        return nullptr;
    const std::vector<std::string>& types = f.offers[f.selection];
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
        f.receive(f.selection, type, ends[1]);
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
