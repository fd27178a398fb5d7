#include "EditorFrame.h"
#include "CodeEditor.h"
#include "FileManager.h"

#include <imgui.h>

void renderEditorFrame(FileManager& fileManager, CodeEditor& codeEditor)
{
    ImGui::Begin("VelkorGameEngine");
    ImGui::Text("Welcome to VelkorGameEngine");
    fileManager.render();
    codeEditor.render();
    ImGui::End();
}
