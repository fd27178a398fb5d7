// FramePacer: the frame loop's events, waited for while nothing changes.

#include "FramePacer.h"
#include "ImGuiVersion.h"
#include "WindowSystem.h"

#include <imgui.h>

#include <GLFW/glfw3.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <cmath>

namespace {

// Waits for events for at most `seconds` (for ever if FrameSchedule::kNever), then takes those
// that came.
void waitForEvents(double seconds)
{
    const bool forEver = seconds == FrameSchedule::kNever;
#ifdef _WIN32
    // GLFW's own wait takes events after any wait, in a round of calls that Wine sends to its
    // server each time: after a wait that no message ended there are none to take.
    const DWORD milliseconds =
        forEver ? INFINITE : static_cast<DWORD>(std::min(std::ceil(seconds * 1000.0), 3.6e6));
    if (MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds, QS_ALLINPUT) == WAIT_TIMEOUT)
        return;
    glfwPollEvents();
#else
    if (forEver)
        glfwWaitEvents();
    else
        glfwWaitEventsTimeout(seconds);
#endif
}

} // namespace

FramePacer::FramePacer(GLFWwindow* window) : window(window)
{
    glfwSetWindowUserPointer(window, this);
    iconified = glfwGetWindowAttrib(window, GLFW_ICONIFIED) == GLFW_TRUE;
    followRefreshRate();

    // Everything the window system reports calls for a frame. Dear ImGui's backend chains its
    // own callbacks for the mouse, the keys, characters, focus and the cursor's entry to these.
    glfwSetWindowSizeCallback(window, [](GLFWwindow* w, int, int) { notePixelsLost(w); });
    glfwSetFramebufferSizeCallback(window, [](GLFWwindow* w, int, int) { notePixelsLost(w); });
    glfwSetWindowContentScaleCallback(window,
                                      [](GLFWwindow* w, float, float) { notePixelsLost(w); });
    // Moved, perhaps to a monitor of another refresh rate.
    glfwSetWindowPosCallback(window, [](GLFWwindow* w, int, int) { of(w).followRefreshRate(); });
    glfwSetWindowRefreshCallback(window, notePixelsLost);
    glfwSetWindowFocusCallback(window, [](GLFWwindow* w, int) { noteInput(w); });
    glfwSetWindowCloseCallback(window, noteInput);
    glfwSetDropCallback(window, [](GLFWwindow* w, int, const char**) { noteInput(w); });
    glfwSetCursorPosCallback(window, [](GLFWwindow* w, double, double) { noteInput(w); });
    glfwSetCursorEnterCallback(window, [](GLFWwindow* w, int) { noteInput(w); });
    glfwSetMouseButtonCallback(window,
                               [](GLFWwindow* w, int, int, int) { noteDeliberateInput(w); });
    glfwSetScrollCallback(window, [](GLFWwindow* w, double, double) { noteDeliberateInput(w); });
    glfwSetCharCallback(window, [](GLFWwindow* w, unsigned int) { noteDeliberateInput(w); });
    glfwSetKeyCallback(window, [](GLFWwindow* w, int key, int, int action, int) {
        of(w).keyEvent(key, action);
        noteDeliberateInput(w);
    });
    glfwSetWindowIconifyCallback(window, [](GLFWwindow* w, int iconified) {
        of(w).iconified = iconified == GLFW_TRUE;
        notePixelsLost(w);
    });
}

FramePacer& FramePacer::of(GLFWwindow* window)
{
    return *static_cast<FramePacer*>(glfwGetWindowUserPointer(window));
}

void FramePacer::followRefreshRate()
{
    schedule.setFramePeriod(1.0 / WindowSystem::refreshRate(window));
}

void FramePacer::noteInput(GLFWwindow* window)
{
    of(window).schedule.inputArrived();
}

void FramePacer::notePixelsLost(GLFWwindow* window)
{
    of(window).pixelsLost = true;
    noteInput(window);
}

void FramePacer::noteDeliberateInput(GLFWwindow* window)
{
    of(window).caretRest.inputArrived(glfwGetTime());
    noteInput(window);
}

bool FramePacer::waitForFrame()
{
    // Minimised or hidden, the loop only comes round to see its flags.
    const double wait =
        iconified || hidden ? FrameSchedule::kLongestWait : schedule.waitSeconds(glfwGetTime());
    if (wait > 0.0)
        waitForEvents(wait);
    else
        glfwPollEvents();
    frameStart = glfwGetTime();
    if (iconified || !schedule.frameDue(frameStart))
        return false;
    // Unmapped, as a window manager leaves a window on another desktop; asked only when a frame
    // is due, as it takes a round trip to the X server.
    hidden = glfwGetWindowAttrib(window, GLFW_VISIBLE) == GLFW_FALSE;
    if (hidden)
        return false;
    holdTaps(true);
    caretRest.prepareFrame(ImGui::GetIO(), frameStart, lastFrameStart);
    return true;
}

void FramePacer::frameDrawn()
{
    holdTaps(false);
    schedule.frameDrawn(frameStart);
    lastFrameStart = frameStart;
}

// Dear ImGui before 1.87 reads a key as down or up at each frame: a key pressed and released
// between two frames, as both arrive in one wait, would never reach the GUI. Such a tap is kept
// down for the one frame after it.
#if !VELKOR_IMGUI_HAS_INPUT_QUEUE
namespace {

bool tracked(int key)
{
    return key >= GLFW_KEY_SPACE && key <= GLFW_KEY_LAST;
}

// As the GLFW backend derives them.
void updateModifiers(ImGuiIO& io)
{
    io.KeyCtrl = io.KeysDown[GLFW_KEY_LEFT_CONTROL] || io.KeysDown[GLFW_KEY_RIGHT_CONTROL];
    io.KeyShift = io.KeysDown[GLFW_KEY_LEFT_SHIFT] || io.KeysDown[GLFW_KEY_RIGHT_SHIFT];
    io.KeyAlt = io.KeysDown[GLFW_KEY_LEFT_ALT] || io.KeysDown[GLFW_KEY_RIGHT_ALT];
#ifdef _WIN32
    io.KeySuper = false;
#else
    io.KeySuper = io.KeysDown[GLFW_KEY_LEFT_SUPER] || io.KeysDown[GLFW_KEY_RIGHT_SUPER];
#endif
}

} // namespace

void FramePacer::keyEvent(int key, int action)
{
    if (!tracked(key))
        return;
    if (action == GLFW_PRESS)
        keysPressed.push_back(key);
    else if (action == GLFW_RELEASE &&
             std::find(keysPressed.begin(), keysPressed.end(), key) != keysPressed.end())
        keysTapped.push_back(key);
}

void FramePacer::holdTaps(bool down)
{
    ImGuiIO& io = ImGui::GetIO();
    for (int key : keysTapped)
        if (glfwGetKey(window, key) == GLFW_RELEASE)
            io.KeysDown[key] = down;
    updateModifiers(io);
    if (!down) {
        keysPressed.clear();
        keysTapped.clear();
    }
}
#else
// Later lines queue input events and hand them to the GUI one frame after another.
void FramePacer::keyEvent(int, int) {}
void FramePacer::holdTaps(bool) {}
#endif
