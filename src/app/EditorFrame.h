#pragma once

class CodeEditor;
class FileManager;

// The editor's whole GUI for one frame, between ImGui::NewFrame and ImGui::Render: the main panel
// with its welcome line and project buttons, and the Code Editor panel.
void renderEditorFrame(FileManager& fileManager, CodeEditor& codeEditor);
