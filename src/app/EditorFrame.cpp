// The editor's whole GUI for one frame, and the panels kept within reach when it opens.

#include "EditorFrame.h"
#include "CodeEditor.h"
#include "FileManager.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

namespace {

// What imgui.ini says of the panel `name`, while the panel has not been made in this run: it is
// made from them when it is first drawn. Null once it has been, or where imgui.ini has nothing.
ImGuiWindowSettings* settingsBeforeFirstUse(const char* name)
{
    if (ImGui::FindWindowByName(name) != nullptr)
        return nullptr;
    ImGuiContext& context = *ImGui::GetCurrentContext();
    const ImGuiID id = ImHashStr(name);
    for (ImGuiWindowSettings* settings = context.SettingsWindows.begin(); settings != nullptr;
         settings = context.SettingsWindows.next_chunk(settings))
        if (settings->ID == id)
            return settings;
    return nullptr;
}

// A panel that imgui.ini places where its title bar is not wholly inside the window could not
// be grabbed to move it back. Before it is first drawn it is moved the least that shows it whole,
// and cut to the window's size where it is larger; a panel whose title bar is inside stays
// exactly where imgui.ini says.
void keepWithinReach(const char* name)
{
    ImGuiWindowSettings* settings = settingsBeforeFirstUse(name);
    const ImGuiViewport* view = ImGui::GetMainViewport();
    if (settings == nullptr || view->Size.x <= 0.0f || view->Size.y <= 0.0f)
        return;
    const ImVec2 start = view->Pos;
    const ImVec2 end(view->Pos.x + view->Size.x, view->Pos.y + view->Size.y);
    const float titleHeight = ImGui::GetFrameHeight();
    ImVec2 pos(settings->Pos.x, settings->Pos.y);
    ImVec2 size(settings->Size.x, settings->Size.y);
    if (pos.x >= start.x && pos.y >= start.y && pos.x + size.x <= end.x &&
        pos.y + titleHeight <= end.y)
        return;
    size = ImVec2(std::min(size.x, view->Size.x), std::min(size.y, view->Size.y));
    const float shownHeight = settings->Collapsed ? titleHeight : std::max(size.y, titleHeight);
    pos.x = std::max(start.x, std::min(pos.x, end.x - size.x));
    pos.y = std::max(start.y, std::min(pos.y, end.y - shownHeight));
    settings->Pos = ImVec2ih(static_cast<short>(pos.x), static_cast<short>(pos.y));
    settings->Size = ImVec2ih(static_cast<short>(size.x), static_cast<short>(size.y));
}

} // namespace

void renderEditorFrame(FileManager& fileManager, CodeEditor& codeEditor)
{
    keepWithinReach("VelkorGameEngine");
    keepWithinReach("Code Editor");
    ImGui::Begin("VelkorGameEngine");
    ImGui::Text("Welcome to VelkorGameEngine");
    fileManager.render();
    codeEditor.render();
    ImGui::End();
}
