// The project panel's buttons and the stub project file.

#include "FileManager.h"
#include "FileRead.h"
#include "QuestionDialog.h"
#include "SafeSave.h"
#include "SizeText.h"
#include "Utf8Path.h"

#include <imgui.h>

#include <filesystem>
#include <iostream>

namespace {

constexpr char kProjectPath[] = "project.json";
constexpr char kProjectStub[] = R"({ "project": "VelkorGame" })";

// Whether a save would replace bytes of a file the user may have written: a file that holds
// anything but the stub, or that cannot be read to tell. No file, an empty one, or what is no
// plain file (a folder, where the save fails; a device, which is written to) loses nothing.
bool replacesSomething(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path file = fileSystemPath(path);
    if (!std::filesystem::is_regular_file(file, error))
        return false;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error || size == 0)
        return !!error;
    if (size != sizeof kProjectStub - 1)
        return true;
    std::string bytes;
    return readWholeFile(path, bytes) || bytes != kProjectStub;
}

} // namespace

void FileManager::render()
{
    if (ImGui::Button("Save Project") && !asking) {
        if (replacesSomething(kProjectPath))
            asking = true;
        else
            saveProject(kProjectPath);
    }
    if (ImGui::Button("Load Project"))
        loadProject(kProjectPath);
    if (!outcome.empty())
        ImGui::TextUnformatted(outcome.c_str());
    if (!asking)
        return;
    const QuestionDialog question{"Project file exists###project",
                                  std::string(kProjectPath) +
                                      " holds something other than the stub project. Overwrite it "
                                      "with the stub?",
                                  "",
                                  {"Overwrite", "Keep the file"},
                                  1};
    drawQuestionDialog(question, markedAnswer, [this](int answer) {
        if (answer == 0)
            saveProject(kProjectPath);
        else
            outcome = std::string(kProjectPath) + " kept as it was";
        asking = false;
        return true;
    });
}

void FileManager::saveProject(const std::string& path)
{
    // Only a stub that reached the file counts as saved; a failed save leaves the old file whole.
    if (const std::error_code error = saveFileSafely(path, kProjectStub)) {
        outcome = "Failed to save " + path + ": " + error.message();
        return;
    }
    std::cout << "Project saved to " << path << std::endl;
    outcome = "Project saved to " + path;
}

void FileManager::loadProject(const std::string& path)
{
    // On the console, a file that cannot be read, or is larger than the memory a load may use,
    // is passed over in silence.
    std::string text;
    if (const std::error_code error = readWholeFile(path, text)) {
        outcome = path + " could not be read: " + error.message();
        return;
    }
    std::cout << "Loaded project: " << text << std::endl;
    outcome = "Loaded " + path + " (" + sizeText(text.size()) + ")";
}
