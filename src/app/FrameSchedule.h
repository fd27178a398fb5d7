#pragma once

#include <limits>

// When the frame loop draws its next frame. At once after input, and on for the frames Dear ImGui
// takes to settle; every time round while it animates (a modal's dimming fades, input is queued
// or held down); otherwise at the earliest deadline: the text cursor's next blink, imgui.ini's
// delayed save, a hovered border's highlight, and what components ask for with drawBy(). With
// none of these the loop waits for events. Frames start no closer together than one display
// refresh, so that held input draws no frame the display cannot show; a frame after a rest comes
// at once. Times are seconds on the loop's clock (glfwGetTime).
class FrameSchedule {
public:
    // While the window is minimised or hidden, the loop comes round this often to see whether it
    // shows again.
    static constexpr double kLongestWait = 0.25;
    // Frames drawn after any input: Dear ImGui shows some of it a frame or two later (a window
    // appears the frame after it was measured, a collapse takes effect the frame after the click).
    static constexpr int kSettleFrames = 4;
    static constexpr double kNever = std::numeric_limits<double>::infinity();

    // Input of any kind reached the window: a frame now, and the frames to settle.
    void inputArrived();
    // A frame no later than `time`. A component states its deadline every time round the loop
    // while the work is pending; each frame drawn forgets those stated before it.
    void drawBy(double time);
    // After each frame, begun at `frameStart`: what the current Dear ImGui context still moves,
    // and when its timers run out.
    void frameDrawn(double frameStart);

    // The shortest time from one frame's start to the next: the display's refresh period. None
    // until set.
    void setFramePeriod(double seconds)
    {
        framePeriod = seconds;
    }

    bool frameDue(double now) const;
    // How long the loop may wait for events from `now`: 0 when a frame is due, kNever when
    // nothing but an event calls for one. Whatever changes outside the loop (a signal, a thread's
    // work ending) wakes it with an event of its own.
    double waitSeconds(double now) const;

private:
    double deadline() const;
    // Whether the GUI or a component wants a frame by `now`, whatever the refresh allows.
    bool wanted(double now) const;

    // The first frames settle as after input.
    int settleFramesLeft = kSettleFrames;
    bool moving = false;
    double guiDeadline = kNever;
    double componentDeadline = kNever;
    double framePeriod = 0.0;
    double lastFrameStart = -kNever;
};
