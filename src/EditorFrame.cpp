// The editor's whole GUI for one frame, with the panels kept within reach.

#include "EditorFrame.h"
#include "CodeEditor.h"
#include "FileManager.h"
#include "PanelReach.h"

#include <imgui.h>

void renderEditorFrame(FileManager& fileManager, CodeEditor& codeEditor)
{
    keepPanelsWithinReach("VelkorGameEngine", "Code Editor");
    ImGui::Begin("VelkorGameEngine");
    ImGui::Text("Welcome to VelkorGameEngine");
    fileManager.render();
    codeEditor.render();
    ImGui::End();
}
