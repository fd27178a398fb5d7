// The editor's whole GUI for one frame, with the panels kept within reach.

#include "EditorFrame.h"
#include "CodeEditor.h"
#include "FileManager.h"
#include "ImGuiVersion.h"
#include "PanelReach.h"

#include <imgui.h>
#include <imgui_internal.h>

namespace {

// Enter presses the focused button, as Space does. Dear ImGui does so itself from 1.87 on; before,
// Enter only starts typing in a focused field. Not while a question is open: it has keys of its
// own.
void pressFocusedButtonWithEnter()
{
#if !VELKOR_IMGUI_HAS_NAMED_KEYS
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    const bool enter = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
                       ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false);
    if (enter && g.ActiveId == 0 && g.NavId != 0 && !g.NavDisableHighlight &&
        g.NavWindow != nullptr && (g.NavWindow->Flags & ImGuiWindowFlags_NoNavInputs) == 0 &&
        ImGui::GetTopMostPopupModal() == nullptr)
        ImGui::ActivateItem(g.NavId);
#endif
}

} // namespace

void renderEditorFrame(FileManager& fileManager, CodeEditor& codeEditor)
{
    pressFocusedButtonWithEnter();
    keepPanelsWithinReach("VelkorGameEngine", "Code Editor");
    keepPanelUsable(Panel::Main);
    ImGui::Begin("VelkorGameEngine");
    ImGui::Text("Welcome to VelkorGameEngine");
    fileManager.render();
    codeEditor.render();
    ImGui::End();
}
