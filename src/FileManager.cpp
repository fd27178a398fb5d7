/*
 * Draws two project buttons that write a fixed stub to one project file or print that file's text
 * to the console; both failures end silently.
 */
#include "FileManager.h"
#include "SafeSave.h"

#include <imgui.h>

#include <fstream>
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
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return;

    std::string text;
    char chunk[4096];
    // The last chunk is usually short, which fails the read but still leaves a count: 5000 bytes
    // come as 4096, then 904, then 0, which ends the loop.
    while (file.read(chunk, sizeof chunk) || file.gcount() > 0)
        text.append(chunk, static_cast<std::size_t>(file.gcount()));
    if (file.bad())
        return;
    std::cout << "Loaded project: " << text << std::endl;
}
