// CaretRest: the text cursor stops blinking a while after the last input.

#include "CaretRest.h"

#include <imgui.h>
#include <imgui_internal.h>

namespace {

// Waits longer than this put the cursor's blink out of step with the input after them.
constexpr double kLongGap = 0.2;

} // namespace

void CaretRest::prepareFrame(ImGuiIO& io, double now, double lastFrame)
{
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    ImGuiInputTextState* field = ImGui::GetInputTextState(g.ActiveId);
    const bool blink = now - lastInput < kBlinkFor;
    // Dear ImGui moves the blink on by the frame's time after it restarts it for a key: after a
    // wait the first frame would show the cursor at any point of its blink. That frame shows it
    // still; the next restarts its blink.
    if (restartBlink) {
        restartBlink = false;
        if (field != nullptr)
            field->CursorAnimReset();
        io.ConfigInputTextCursorBlink = blink;
        return;
    }
    if (blink && lastInput > lastFrame && now - lastFrame > kLongGap) {
        restartBlink = true;
        io.ConfigInputTextCursorBlink = false;
        return;
    }
    io.ConfigInputTextCursorBlink = blink;
}
