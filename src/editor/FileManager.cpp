// The project panel's buttons and the stub project file.

#include "FileManager.h"
#include "FileRead.h"
#include "SafeSave.h"

#include <imgui.h>

#include <iostream>

namespace {

constexpr char kProjectPath[] = "project.json";
constexpr char kProjectStub[] = R"({ "project": "VelkorGame" })";

} // namespace

void FileManager::render()
{
    if (ImGui::Button("Save Project"))
        saveProject(kProjectPath);
    if (ImGui::Button("Load Project"))
        loadProject(kProjectPath);
}

void FileManager::saveProject(const std::string& path)
{
    // Only a stub that reached the file counts as saved; a failed save leaves the old file whole.
    if (saveFileSafely(path, kProjectStub))
        return;
    std::cout << "Project saved to " << path << std::endl;
}

void FileManager::loadProject(const std::string& path)
{
    // A file that cannot be read, or is larger than the memory a load may use, is passed over
    // in silence.
    std::string text;
    if (readWholeFile(path, text))
        return;
    std::cout << "Loaded project: " << text << std::endl;
}
