// CaretRest: the text cursor stops blinking a while after the last input.

#include "CaretRest.h"

#include <imgui.h>
#include <imgui_internal.h>

void CaretRest::prepareFrame(ImGuiIO& io, double now)
{
    const bool blink = now - lastInput < kBlinkFor;
    if (blink && !io.ConfigInputTextCursorBlink) {
        const ImGuiContext& g = *ImGui::GetCurrentContext();
        if (ImGuiInputTextState* field = ImGui::GetInputTextState(g.ActiveId))
            field->CursorAnimReset();
    }
    io.ConfigInputTextCursorBlink = blink;
}
