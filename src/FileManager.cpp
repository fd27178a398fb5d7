#include "FileManager.h"

#include <imgui.h>

#include <filesystem>
#include <fstream>
#include <iostream>

namespace {

constexpr char kProjectPath[] = "project.json";
constexpr char kProjectStub[] = R"({ "project": "VelkorGame" })";

// Paths are UTF-8; Windows would read a narrow path in the ANSI code page.
std::filesystem::path fileSystemPath(const std::string& utf8)
{
#if defined(_WIN32) && defined(__cpp_char8_t)
    return std::u8string(utf8.begin(), utf8.end());
#elif defined(_WIN32)
    return std::filesystem::u8path(utf8);
#else
    return utf8;
#endif
}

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
    std::ofstream file(fileSystemPath(path), std::ios::binary);
    if (!file)
        return;
    file << kProjectStub;
    file.close();
    // Only a stub that reached the file counts as saved.
    if (!file)
        return;
    std::cout << "Project saved to " << path << std::endl;
}

void FileManager::loadProject(const std::string& path)
{
    std::ifstream file(fileSystemPath(path), std::ios::binary);
    if (!file)
        return;

    std::string text;
    char chunk[4096];
    while (file.read(chunk, sizeof chunk) || file.gcount() > 0)
        text.append(chunk, static_cast<std::size_t>(file.gcount()));
    if (file.bad())
        return;
    std::cout << "Loaded project: " << text << std::endl;
}
