// Reports the cost of the first frame of the editor's GUI with the document named by its argument
// loaded, in a process of its own: the fonts behind the default one are found, read and drawn
// in that frame for the characters it shows. The yardstick is the same with a document the
// default font draws whole.
// Output: "<seconds of the first frame> <resident bytes after it>".

#include "CodeEditor.h"
#include "EditorFrame.h"
#include "FallbackFonts.h"
#include "FileManager.h"
#include "HeadlessTextures.h"

#include <imgui.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <string>

namespace {

// The editor's panels as "imgui.ini" keeps them, wide enough for whole lines.
constexpr char kLayout[] = "[Window][VelkorGameEngine]\nPos=60,60\nSize=400,120\nCollapsed=0\n\n"
                           "[Window][Code Editor]\nPos=60,200\nSize=1100,400\nCollapsed=0\n\n";

long long residentBytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stoll(line.substr(6)) * 1024;
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1280.0f, 720.0f);
    io.DeltaTime = 1.0f / 60.0f;
    FallbackFonts fallbackFonts;
    fallbackFonts.addTo(*io.Fonts);
    renderWithoutWindow(io);
    ImGui::LoadIniSettingsFromMemory(kLayout);

    FileManager fileManager;
    CodeEditor codeEditor;
    codeEditor.noteShownTextWith(
        [&fallbackFonts](const std::string& text) { fallbackFonts.noteText(text); });
    codeEditor.loadFile(argv[1]);

    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    fallbackFonts.prepareFrame();
    ImGui::NewFrame();
    renderEditorFrame(fileManager, codeEditor);
    ImGui::Render();
    takeTextures();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const long long resident = residentBytes();
    ImGui::DestroyContext();
    std::cout << seconds << ' ' << resident << std::endl;
    return resident > 0 ? 0 : 1;
}
