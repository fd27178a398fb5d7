#pragma once

#include "CaretRest.h"
#include "FrameSchedule.h"

#include <vector>

struct GLFWwindow;

// The frame loop's events: polled when a frame is due (at most one a refresh of the window's
// monitor), waited for while none is (until the next deadline, or the next event), and no
// frame at all while the window is minimised or hidden (then each wait at most
// FrameSchedule::kLongestWait). It sees input through GLFW callbacks of its
// own on the window, so it is made before Dear ImGui's GLFW backend, whose callbacks then pass each
// event on to it; it keeps the window's user pointer.
class FramePacer {
public:
    explicit FramePacer(GLFWwindow* window);
    FramePacer(const FramePacer&) = delete;
    FramePacer& operator=(const FramePacer&) = delete;

    // Takes the events that arrived, after waiting for them while no frame is due; true when a
    // frame is to be drawn now.
    bool waitForFrame();
    // After each frame's buffer swap.
    void frameDrawn();
    // Minimised or hidden: no frame is drawn until the window shows again.
    bool drawingPaused() const
    {
        return iconified || hidden;
    }
    // Whether the window's pixels may have been lost since the last call (the window uncovered,
    // resized, rescaled or shown again), so that the next frame must be drawn whole.
    bool takePixelsLost()
    {
        const bool lost = pixelsLost;
        pixelsLost = false;
        return lost;
    }
    // A frame no later than `time` (glfwGetTime's clock): see FrameSchedule::drawBy.
    void drawBy(double time)
    {
        schedule.drawBy(time);
    }

private:
    static FramePacer& of(GLFWwindow* window);
    static void noteInput(GLFWwindow* window);
    static void notePixelsLost(GLFWwindow* window);
    // Input a person gives on purpose: it also sets the text cursor blinking again.
    static void noteDeliberateInput(GLFWwindow* window);
    void followRefreshRate();
    void keyEvent(int key, int action);
    // Keys tapped since the last frame go down for the next frame, and up again after it.
    void holdTaps(bool down);

    GLFWwindow* window;
    FrameSchedule schedule;
    CaretRest caretRest;
    bool iconified = false;
    bool hidden = false;
    bool pixelsLost = true;
    double frameStart = 0.0;
    double lastFrameStart = 0.0;
    // Keys pressed since the last frame, and those of them released again before it.
    std::vector<int> keysPressed;
    std::vector<int> keysTapped;
};
