// FrameSchedule: when the frame loop draws its next frame, and how long it may wait for events.

#include "FrameSchedule.h"
#include "ImGuiVersion.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// A frame for a deadline starts this much after it, so that the frame's time step reaches it.
constexpr double kPastDeadline = 0.001;

// Dear ImGui's text cursor is shown for 0.8 s of every 1.2 s of its phase, and throughout the
// moment after an edit, when the phase is negative. Seconds until it next shows or hides.
double untilCursorBlinks(float phase)
{
    if (phase <= 0.0f)
        return 0.8 - phase;
    const double inCycle = std::fmod(static_cast<double>(phase), 1.2);
    return inCycle <= 0.8 ? 0.8 - inCycle : 1.2 - inCycle;
}

// Dear ImGui highlights a window border it hovers only after this long (its own constant).
constexpr float kBorderHighlightDelay = 0.04f;

// A key (other than a modifier, which changes nothing while held on its own) or a mouse button
// held down.
bool inputHeld(const ImGuiIO& io)
{
    if (std::any_of(std::begin(io.MouseDown), std::end(io.MouseDown),
                    [](bool down) { return down; }))
        return true;
#if VELKOR_IMGUI_HAS_NAMED_KEYS
    for (int key = ImGuiKey_NamedKey_BEGIN; key < ImGuiKey_ReservedForModCtrl; ++key)
        if ((key < ImGuiKey_LeftCtrl || key > ImGuiKey_RightSuper) &&
            ImGui::IsKeyDown(static_cast<ImGuiKey>(key)))
            return true;
    return false;
#else
    for (int key = 0; key < static_cast<int>(std::size(io.KeysDown)); ++key)
        if (io.KeysDown[key] && (key < GLFW_KEY_LEFT_SHIFT || key > GLFW_KEY_RIGHT_SUPER))
            return true;
    return false;
#endif
}

bool fading(float ratio)
{
    return ratio > 0.0f && ratio < 1.0f;
}

} // namespace

void FrameSchedule::inputArrived()
{
    settleFramesLeft = kSettleFrames;
}

void FrameSchedule::drawBy(double time)
{
    componentDeadline = std::min(componentDeadline, time);
}

void FrameSchedule::frameDrawn(double frameStart)
{
    if (settleFramesLeft > 0)
        --settleFramesLeft;
    componentDeadline = kNever;
    lastFrameStart = frameStart;

    const ImGuiContext& g = *ImGui::GetCurrentContext();
    const ImGuiIO& io = g.IO;
    // Held keys repeat and a held button drags, each frame; a modal's dimming fades in and out.
    moving = inputHeld(io) || fading(g.DimBgRatio) || fading(g.NavWindowingHighlightAlpha);
#if VELKOR_IMGUI_HAS_INPUT_QUEUE
    // Input that arrived together is handed to the GUI over several frames.
    moving = moving || !g.InputEventsQueue.empty();
#endif

    double soonest = kNever;
    if (g.ActiveId != 0 && io.ConfigInputTextCursorBlink)
        if (const ImGuiInputTextState* field = ImGui::GetInputTextState(g.ActiveId))
            soonest = untilCursorBlinks(field->CursorAnim);
    // imgui.ini is written once this timer, which runs from a layout change, runs out.
    if (g.SettingsDirtyTimer > 0.0f)
        soonest = std::min(soonest, static_cast<double>(g.SettingsDirtyTimer));
    if (g.HoveredId != 0 && g.HoveredIdTimer < kBorderHighlightDelay)
        soonest = std::min(soonest, static_cast<double>(kBorderHighlightDelay - g.HoveredIdTimer));
    guiDeadline = frameStart + soonest + kPastDeadline;
}

double FrameSchedule::deadline() const
{
    return std::min(guiDeadline, componentDeadline);
}

bool FrameSchedule::wanted(double now) const
{
    return settleFramesLeft > 0 || moving || now >= deadline();
}

bool FrameSchedule::frameDue(double now) const
{
    return wanted(now) && now >= lastFrameStart + framePeriod;
}

double FrameSchedule::waitSeconds(double now) const
{
    const double nextAllowed = lastFrameStart + framePeriod;
    const double until = wanted(now) ? nextAllowed : std::max(nextAllowed, deadline());
    return std::max(0.0, until - now);
}
